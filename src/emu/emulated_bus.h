// The emulated port bus: three ATA channels at 0x1F0, 0x170 and 0x100 holding the drives of a
// drive set, positions 1/2 on the first (device 0/1), 3/4 on the second, 5/6 on the third.
// Every other port floats (0xFF).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "emu/command_log.h"
#include "emu/drive_set.h"
#include "emu/emulated_channel.h"
#include "platform/port_bus.h"

namespace emu {

class EmulatedBus final : public platform::PortBackend {
public:
    static constexpr int positions = 6;
    static constexpr uint16_t base_port_of(int position) {
        constexpr uint16_t bases[3] = {0x1F0, 0x170, 0x100};
        return bases[(position - 1) / 2];
    }
    static constexpr uint8_t select_byte_of(int position) { return (position - 1) % 2 ? 0xF0 : 0xE0; }

    // Throws std::invalid_argument for a position outside 1-6, two drives on one position,
    // or a drive the device model cannot hold.
    explicit EmulatedBus(const DriveSet& set);
    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    uint8_t in8(uint16_t port) override {
        EmulatedChannel* c = channel_at(port);
        return c ? c->read8(port & 7) : 0xFF;
    }
    void out8(uint16_t port, uint8_t value) override {
        if (EmulatedChannel* c = channel_at(port)) c->write8(port & 7, value);
    }
    uint16_t in16(uint16_t port) override {
        EmulatedChannel* c = channel_at(port);
        return c ? c->read16(port & 7) : 0xFFFF;
    }
    void out16(uint16_t port, uint16_t value) override {
        if (EmulatedChannel* c = channel_at(port)) c->write16(port & 7, value);
    }

    // The record of commands and written sectors (on by default).
    const std::vector<CommandRecord>& commands() const { return log_.commands(); }
    const std::vector<SectorWrite>& writes() const { return log_.writes(); }
    void clear_record() { log_.clear(); }
    void set_recording(bool on) { log_.set_recording(on); }

    // Pacing of READ VERIFY SECTORS at each drive's media rate (drives with media_mb_s > 0):
    // BSY until the sectors checked would have passed the head in real time. Off until enabled.
    void set_pacing(bool on);

    bool present(int position) const { return drive_at(position) != nullptr; }
    // Whether a sector of the drive at `position` would fail verification now.
    bool sector_bad(int position, uint32_t lba) const;

private:
    // The channel whose eight registers include `port`: one table entry per group of eight
    // ports below 0x200.
    EmulatedChannel* channel_at(uint16_t port) const { return port < 0x200 ? channel_by_group_[port >> 3] : nullptr; }
    const EmulatedDrive* drive_at(int position) const;

    CommandLog log_;
    std::array<EmulatedChannel, 3> channels_;
    std::array<EmulatedChannel*, 0x40> channel_by_group_{};
};

}  // namespace emu
