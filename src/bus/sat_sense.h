// Decoding the sense data of an ATA PASS-THROUGH command: the SCSI sense key and additional
// sense code, and the ATA registers the drive ended the command with, wherever the
// translator put them.
#pragma once

#include <cstdint>
#include <optional>

namespace bus {

struct AtaRegisters {
    uint8_t error = 0;
    uint8_t status = 0;
    uint8_t count = 0;
    uint8_t lba_low = 0;
    uint8_t lba_mid = 0;
    uint8_t lba_high = 0;
    uint8_t device = 0;
    bool lba_known = true;  // false: the translator did not report the LBA registers
};

struct SenseReport {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    std::optional<AtaRegisters> ata;
};

namespace sense_key {
inline constexpr uint8_t no_sense = 0x0;
inline constexpr uint8_t recovered_error = 0x1;
inline constexpr uint8_t illegal_request = 0x5;
}  // namespace sense_key

// nullopt when the bytes are not sense data at all.
std::optional<SenseReport> decode_sense(const uint8_t* sense, int len);

// The translator does not know the CDB: ILLEGAL REQUEST with no ATA registers (the command never
// reached the drive).
inline bool pass_through_refused(const SenseReport& report) {
    return report.key == sense_key::illegal_request && !report.ata;
}

}  // namespace bus
