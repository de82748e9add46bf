// The first half of a scan: the drive's identity and the two prompts for the first and the last
// LBA, moved with the arrow keys in steps of 1 Mb and 100 Mb.
#pragma once

#include <cstdint>

namespace scan {

inline constexpr int16_t kRangeOpen = 0;
inline constexpr int16_t kRangeAccepted = 1;
inline constexpr int16_t kRangeCancelled = 2;
// The drive reports no LBA sectors: there is nothing to choose and nothing to verify.
inline constexpr int16_t kRangeNoSectors = 3;

// Shows the panel and runs both prompts. Leaves am = the start value and cap1 = the end limit,
// and returns kRangeAccepted or kRangeCancelled (kRangeNoSectors, with a message, when the
// drive reports a capacity of 0).
int16_t enter_range();

// A value moved by `step` sectors (negative: downward) on a circle of `sectors` sectors.
int32_t step_value(int32_t value, int32_t step, uint32_t sectors);

}  // namespace scan
