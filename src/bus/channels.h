// The three channel bases and the six positions (two devices on each base) that the backends
// serve, and the register offsets they need to tell apart.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace bus {

inline constexpr std::array<uint16_t, 3> channel_bases{0x1F0, 0x170, 0x100};
inline constexpr int position_count = 6;
inline constexpr uint16_t registers_per_channel = 8;

namespace reg {
inline constexpr uint16_t data = 0;          // 16-bit data port
inline constexpr uint16_t error_features = 1;  // read: Error, write: Features
inline constexpr uint16_t sector_count = 2;
inline constexpr uint16_t lba_low = 3;
inline constexpr uint16_t lba_mid = 4;
inline constexpr uint16_t lba_high = 5;
inline constexpr uint16_t device = 6;
inline constexpr uint16_t status_command = 7;  // read: Status, write: Command
}  // namespace reg

namespace status {
inline constexpr uint8_t bsy = 0x80;
inline constexpr uint8_t drdy = 0x40;
inline constexpr uint8_t df = 0x20;
inline constexpr uint8_t dsc = 0x10;
inline constexpr uint8_t drq = 0x08;
inline constexpr uint8_t err = 0x01;
inline constexpr uint8_t floating = 0xFF;  // nothing drives the bus
}  // namespace status

inline constexpr uint8_t device_select_bit = 0x10;  // Device register bit 4: device 1

// Index into channel_bases of the channel that owns `port`, if any.
inline std::optional<int> channel_of(uint16_t port) {
    const uint16_t base = port & ~uint16_t{registers_per_channel - 1};
    for (int i = 0; i < static_cast<int>(channel_bases.size()); ++i)
        if (channel_bases[i] == base) return i;
    return std::nullopt;
}

}  // namespace bus
