/*
 * Builds the three channels from a drive set and answers questions by position. A position maps to
 * channel (p - 1) / 2 and slot (p - 1) % 2, so position 4 is slot 1 of channel 1.
 */
#include "emu/emulated_bus.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace emu {

EmulatedBus::EmulatedBus(const DriveSet& set) {
    // 2 * channel + 1 is the channel's first position: 1, 3, 5. Base 0x1F0 fills table entry 0x3E.
    for (int channel = 0; channel < 3; ++channel)
        channel_by_group_[base_port_of(2 * channel + 1) >> 3] = &channels_[channel];
    for (const DriveConfig& config : set.drives) {
        int p = config.position;
        if (p < 1 || p > positions) throw std::invalid_argument("drive position " + std::to_string(p) + " is not 1-6");
        // Must precede attach, which would replace the drive already there.
        if (present(p)) throw std::invalid_argument("two drives at position " + std::to_string(p));
        channels_[(p - 1) / 2].attach((p - 1) % 2, std::make_unique<EmulatedDrive>(config, log_));
    }
}

const EmulatedDrive* EmulatedBus::drive_at(int position) const {
    if (position < 1 || position > positions) return nullptr;
    return channels_[(position - 1) / 2].drive((position - 1) % 2);
}

void EmulatedBus::set_pacing(bool on) {
    for (auto& channel : channels_)
        for (int slot = 0; slot < 2; ++slot)
            if (EmulatedDrive* d = channel.drive(slot)) d->set_pacing(on);
}

bool EmulatedBus::sector_bad(int position, uint32_t lba) const {
    const EmulatedDrive* d = drive_at(position);
    return d && d->sector_bad(lba);
}

}  // namespace emu
