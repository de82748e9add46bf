// One emulated ATA channel: eight registers behind a base port and two device slots.
//
// The Device register's bit 4 selects the device that answers reads and takes commands; the
// other task-file registers are latched by every device on the channel (each ignores them
// while it is itself BSY or has DRQ set). A channel with no device floats: 0xFF on every
// register. A selected slot without a device beside a present one reads 0x00 everywhere and
// ignores commands. A drive that vanishes makes its whole channel float from then on.
// The Data register moves one word per access; an 8-bit access moves the word's low byte.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ata/registers.h"
#include "emu/emulated_drive.h"

namespace emu {

class EmulatedChannel {
public:
    void attach(int slot, std::unique_ptr<EmulatedDrive> drive) {
        drives_[slot] = std::move(drive);
        present_count_ = 0;
        for (auto& d : drives_)
            if (d) present_[present_count_++] = d.get();
        floating_ = present_count_ == 0;
    }
    EmulatedDrive* drive(int slot) const { return drives_[slot].get(); }

    uint8_t read8(uint8_t offset) {
        if (floating_) return 0xFF;
        EmulatedDrive* d = drives_[selected_].get();
        if (!d) return 0x00;
        switch (offset) {
        case ata::kData: return static_cast<uint8_t>(d->read_data());
        case ata::kStatus: return d->read_status();
        default: return d->read_register(offset);
        }
    }

    uint16_t read16(uint8_t offset) {
        if (floating_) return 0xFFFF;
        if (offset != ata::kData) return static_cast<uint16_t>(0xFF00 | read8(offset));
        EmulatedDrive* d = drives_[selected_].get();
        return d ? d->read_data() : 0x0000;
    }

    void write8(uint8_t offset, uint8_t value) {
        if (floating_) return;
        if (offset == ata::kCommand) return write_command(value);
        if (offset == ata::kData) return write_data(value);
        if (offset == ata::kDevice) selected_ = (value & ata::kDeviceSelect1) ? 1 : 0;
        for (int i = 0; i < present_count_; ++i) present_[i]->latch_register(offset, value);
    }

    void write16(uint8_t offset, uint16_t value) {
        if (offset == ata::kData) {
            if (!floating_) write_data(value);
            return;
        }
        write8(offset, static_cast<uint8_t>(value));
    }

private:
    void write_data(uint16_t word) {
        if (EmulatedDrive* d = drives_[selected_].get()) d->write_data(word);
    }
    void write_command(uint8_t code) {
        EmulatedDrive* d = drives_[selected_].get();
        if (!d) return;
        d->write_command(code);
        if (d->vanished()) floating_ = true;
    }

    std::array<std::unique_ptr<EmulatedDrive>, 2> drives_;
    std::array<EmulatedDrive*, 2> present_{};
    int present_count_ = 0;
    int selected_ = 0;
    bool floating_ = true;
};

}  // namespace emu
