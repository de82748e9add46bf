#include "bench_drives.h"

namespace bench {

namespace {

constexpr uint8_t kUnc = 0x40;

emu::DriveConfig drive_at(int position, uint32_t sectors) {
    emu::DriveConfig d;
    d.position = position;
    const char digit = static_cast<char>('0' + position);
    d.model = std::string("BENCH DRIVE ") += digit;
    d.serial = std::string("B") += digit;
    d.firmware = "1.0";
    d.sectors = sectors;
    d.busy_reads = 0;
    return d;
}

}  // namespace

uint32_t defect_count(uint32_t defect_every_blocks) {
    return defect_every_blocks == 0 ? 0 : kLargestBlocks / defect_every_blocks;
}

emu::DriveSet largest_drive(uint32_t defect_every_blocks) {
    emu::DriveConfig d = drive_at(1, emu::max_lba28_sectors);
    // The defects lie far apart, so each one fails exactly one block (a failed block's rescan
    // reaches only one sector past it).
    for (uint32_t k = 0; k < defect_count(defect_every_blocks); ++k)
        d.defects.push_back({(k + 1) * defect_every_blocks * 200 - 100, 1, kUnc, true});
    return {{d}};
}

emu::DriveSet probe_drive_set() { return {{drive_at(1, 1000000), drive_at(3, 2000000)}}; }

}  // namespace bench
