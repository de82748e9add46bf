// ATA PASS-THROUGH CDBs: the task-file values the protocol wrote, packed as SAT defines them,
// in the 16-byte form (opcode 0x85) and the 12-byte form (0xA1) that many USB bridges want.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace bus {

// The shadow registers of one channel as the host last wrote them, and the command.
struct TaskFile {
    uint8_t features = 0;
    uint8_t count = 0;
    uint8_t lba_low = 0;
    uint8_t lba_mid = 0;
    uint8_t lba_high = 0;
    uint8_t device = 0;
    uint8_t command = 0;
};

// SAT protocol field values (CDB byte 1, bits 4-1).
enum class AtaProtocol : uint8_t { non_data = 3, pio_data_in = 4, pio_data_out = 5 };

enum class CdbForm { pass_through_16, pass_through_12 };

struct PassThroughCdb {
    std::array<uint8_t, 16> bytes{};
    int length = 0;
};

// The protocol of the four commands the register file passes on: IDLE IMMEDIATE (0xE1) and
// READ VERIFY SECTORS (0x40) non-data, IDENTIFY DEVICE (0xEC) PIO in, WRITE SECTORS (0x30)
// PIO out. nullopt for any other command.
std::optional<AtaProtocol> protocol_of(uint8_t command);

PassThroughCdb build_pass_through(CdbForm form, AtaProtocol protocol, const TaskFile& task);

}  // namespace bus
