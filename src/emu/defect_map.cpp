/*
 * Keeps the run list that the constructor sorts and checks, looks sectors up in it and splits runs
 * on repair; even const lookups may write hint_, the position that first_ending_after tries before
 * it falls back to search.
 */
#include "emu/defect_map.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace emu {

DefectMap::DefectMap(std::vector<Defect> defects) {
    std::sort(defects.begin(), defects.end(),
              [](const Defect& x, const Defect& y) { return x.lba < y.lba; });
    runs_.reserve(defects.size());
    for (const Defect& d : defects) {
        if (d.count == 0) throw std::invalid_argument("defect at " + std::to_string(d.lba) + " has a count of 0");
        // Summed in 64 bits so that a long defect near the top cannot wrap round.
        uint64_t end = uint64_t{d.lba} + d.count;
        if (end > UINT32_MAX) throw std::invalid_argument("defect at " + std::to_string(d.lba) + " is too long");
        // Touching runs pass: after 10 to 14 (end 15), a defect at 15 is accepted and one at 14
        // throws.
        if (!runs_.empty() && runs_.back().end > d.lba)
            throw std::invalid_argument("defects at " + std::to_string(runs_.back().first) + " and " +
                                        std::to_string(d.lba) + " overlap");
        runs_.push_back({d.lba, static_cast<uint32_t>(end), d.error, d.repairable});
    }
}

// The first run that ends after `lba`, by binary search; it becomes the next lookup's hint.
std::vector<DefectMap::Run>::const_iterator DefectMap::search(uint32_t lba) const {
    // Runs are sorted and disjoint, so their ends are sorted too.
    auto found = std::partition_point(runs_.begin(), runs_.end(), [lba](const Run& r) { return r.end <= lba; });
    hint_ = static_cast<std::size_t>(found - runs_.begin());
    return found;
}

std::optional<BadSector> DefectMap::at(uint32_t lba) const {
    auto run = first_ending_after(lba);
    if (run == runs_.end() || run->first > lba) return std::nullopt;
    return BadSector{lba, run->error, run->repairable};
}

void DefectMap::repair(uint32_t lba) {
    auto found = first_ending_after(lba);
    if (found == runs_.end() || found->first > lba) return;
    // Turns the const_iterator into one that can modify the run.
    auto run = runs_.begin() + (found - runs_.begin());
    Run after{lba + 1, run->end, run->error, run->repairable};
    // Repairing 12 in the run 10 to 14 leaves 10 to 11 here and inserts 13 to 14 behind it.
    run->end = lba;
    if (run->first == run->end) run = runs_.erase(run);
    else ++run;
    if (after.first < after.end) runs_.insert(run, after);
}

}  // namespace emu
