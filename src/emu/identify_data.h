// The 256 words of IDENTIFY DEVICE data that an emulated drive returns, filled as a drive of
// the early 2000s fills them.
#pragma once

#include <array>
#include <cstdint>

#include "ata/registers.h"
#include "emu/drive_set.h"

namespace emu {

// IDENTIFY word indices the scan does not read (those it reads are in ata/registers.h).
namespace identify_word {
inline constexpr int firmware_first = 23, firmware_words = 4;
inline constexpr int capabilities = 49;       // bit 9: LBA supported
inline constexpr int integrity = 255;         // low byte 0xA5, high byte the checksum
}  // namespace identify_word

using IdentifyData = std::array<uint16_t, ata::kIdentifyWords>;

struct Geometry {
    uint16_t cylinders, heads, sectors_per_track;
};

// The drive's CHS geometry: as configured, or 16 heads, 63 sectors a track and as many
// cylinders (at most 16,383) as whole 1,008-sector cylinders fit in the capacity.
Geometry geometry_of(const DriveConfig& drive);

IdentifyData identify_data(const DriveConfig& drive);

}  // namespace emu
