// The three channel bases and the six positions (two devices on each base) that the backends
// serve. Register offsets and status bits are those of ata/registers.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ata/registers.h"

namespace bus {

inline constexpr std::array<uint16_t, 3> channel_bases{0x1F0, 0x170, 0x100};
inline constexpr int position_count = 6;
inline constexpr uint16_t registers_per_channel = 8;

// Index into channel_bases of the channel that owns `port`, if any.
inline std::optional<int> channel_of(uint16_t port) {
    const uint16_t base = port & ~uint16_t{registers_per_channel - 1};
    for (int i = 0; i < static_cast<int>(channel_bases.size()); ++i)
        if (channel_bases[i] == base) return i;
    return std::nullopt;
}

}  // namespace bus
