// The emulated drive sets the benchmarks run on.
#pragma once

#include <cstdint>

#include "emu/drive_set.h"

namespace bench {

// The last LBA the block loop reaches on the largest 28-bit drive, and the blocks it verifies
// on the way (cap1 - am > 200 before each one).
inline constexpr uint32_t kLargestLastLba = emu::max_lba28_sectors - 1;
inline constexpr uint32_t kLargestBlocks = (kLargestLastLba - 201) / 200 + 1;

// The largest 28-bit drive on position 1: no pacing, no BSY readings after a command. With
// `defect_every_blocks` > 0, one repairable UNC sector in every that many blocks.
emu::DriveSet largest_drive(uint32_t defect_every_blocks = 0);
// The number of defects largest_drive(defect_every_blocks) carries.
uint32_t defect_count(uint32_t defect_every_blocks);

// Drives on positions 1 and 3 only: positions 2 and 4 are empty slots beside a drive,
// 5 and 6 an empty channel.
emu::DriveSet probe_drive_set();

}  // namespace bench
