// A drive's bad sectors as sorted, non-overlapping runs, so that a verify finds the first bad
// sector of its range with one binary search, and a repair splits a run in place.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "emu/drive_set.h"

namespace emu {

struct BadSector {
    uint32_t lba;
    uint8_t error;
    bool repairable;
};

class DefectMap {
public:
    DefectMap() = default;
    // Throws std::invalid_argument when two defects overlap or one has a count of 0.
    explicit DefectMap(std::vector<Defect> defects);

    // The first bad sector at or after `lba`, if any.
    std::optional<BadSector> first_at_or_after(uint32_t lba) const {
        auto run = first_ending_after(lba);
        if (run == runs_.end()) return std::nullopt;
        return BadSector{lba > run->first ? lba : run->first, run->error, run->repairable};
    }

    // The defect of sector `lba`, if the sector is bad.
    std::optional<BadSector> at(uint32_t lba) const;

    // Makes sector `lba` good (a repairable sector written).
    void repair(uint32_t lba);

private:
    struct Run {
        uint32_t first;
        uint32_t end;  // one past the last bad sector
        uint8_t error;
        bool repairable;
    };
    std::vector<Run>::const_iterator first_ending_after(uint32_t lba) const {
        std::size_t h = hint_;
        if (h <= runs_.size() && (h == runs_.size() || runs_[h].end > lba) && (h == 0 || runs_[h - 1].end <= lba))
            return runs_.begin() + static_cast<std::ptrdiff_t>(h);
        return search(lba);
    }
    std::vector<Run>::const_iterator search(uint32_t lba) const;

    std::vector<Run> runs_;
    // Where the last lookup ended: a scan moves forward, so the next one usually ends there too.
    mutable std::size_t hint_ = 0;
};

}  // namespace emu
