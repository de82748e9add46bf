// The SAT register file: for each of the six positions a user-space task file that turns
// register accesses into ATA PASS-THROUGH commands. Writes to the shadow registers latch; a
// write to Command sends the command with the latched values; Status and Error read back what
// the drive reported. A position with no device, or whose device could not be reached, reads
// as a floating bus (0xFF) from then on, so the protocol's bounded waits run out there.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bus/channels.h"
#include "bus/sat_cdb.h"
#include "bus/sat_sense.h"
#include "bus/sat_transport.h"
#include "platform/port_bus.h"

namespace bus {

class SatBackend final : public platform::PortBackend {
public:
    // One transport per position 1..6 (index 0..5); nullptr leaves the position empty.
    explicit SatBackend(std::array<std::unique_ptr<SatTransport>, position_count> transports);

    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) override;
    void out16(uint16_t port, uint16_t value) override;

private:
    enum class Phase { idle, data_in, data_out };

    struct Device {
        std::unique_ptr<SatTransport> transport;  // nullptr: no device, or it stopped answering
        CdbForm form = CdbForm::pass_through_16;
        uint8_t status = ata::kReady;
        uint8_t error = 0;
        Phase phase = Phase::idle;
        std::vector<uint8_t> buffer;  // IDENTIFY data being read, or sector data being written
        size_t next_byte = 0;
        uint8_t status_after_data = 0;  // data in: the status once the last word is read
        TaskFile pending;               // data out: the command sent with the last word
    };

    struct Channel {
        TaskFile shadow;
        std::array<Device, 2> devices;
        Device& selected() { return devices[(shadow.device & ata::kDeviceSelect1) ? 1 : 0]; }
    };

    // What came back for one command: nothing when the device could not be reached.
    struct Reply {
        bool reached = false;
        bool good = false;  // the command completed without error, as far as SCSI says
        std::optional<AtaRegisters> ata;
    };

    void write_register(Channel& channel, uint16_t offset, uint8_t value);
    uint8_t read_register(Channel& channel, uint16_t offset);
    void issue(Channel& channel, uint8_t command);
    void issue_data_in(Channel& channel, Device& device, const TaskFile& task);
    void take_data_word(Channel& channel, Device& device, uint16_t word);
    uint16_t give_data_word(Device& device);

    Reply send(Device& device, AtaProtocol protocol, const TaskFile& task, DataDirection direction,
               uint8_t* data, int data_len);
    void complete(Channel& channel, Device& device, const Reply& reply);

    std::array<Channel, channel_bases.size()> channels_;
};

}  // namespace bus
