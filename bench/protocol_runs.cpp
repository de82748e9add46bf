/*
 * Times two pieces of the program without its menu loop: the verify commands of a full scan, and
 * repeated calls of the menu's loader. Each run resets the program's state, installs its drives
 * and reads the clock and the allocation count around the loop alone, keeping setup out of both.
 */
#include "protocol_runs.h"

#include <chrono>

#include "alloc_counter.h"
#include "ata/protocol.h"
#include "bench_bus.h"
#include "bench_drives.h"
#include "platform/console.h"
#include "platform/scripted_frontend.h"
#include "program_run.h"
#include "shell/menu.h"

namespace bench {

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

ProtocolRun run_protocol_floor(bool count_ports) {
    reset_program_state();
    BenchBus drives(largest_drive(), count_ports);
    ata::start(0x1F0, 0xE0);
    ata::getideinfo(0x1F0, ata::dinfo, 0xE0);
    ProtocolRun run;
    const uint64_t ports_before = drives.accesses();
    const uint64_t allocations_before = allocations();
    const Clock::time_point start = Clock::now();
    uint32_t lba = 0;
    // lba is block * 200, so block 3 starts at 600; kLargestBlocks keeps the last start at least
    // 201 below kLargestLastLba.
    for (uint32_t block = 0; block < kLargestBlocks; ++block, lba += 200) {
        ata::split_lba(static_cast<int32_t>(lba));
        ata::verify_sectors(200);
    }
    run.seconds = seconds_since(start);
    run.allocations = allocations() - allocations_before;
    run.port_accesses = drives.accesses() - ports_before;
    return run;
}

ProtocolRun run_menu_probe(unsigned times, bool count_ports) {
    reset_program_state();
    BenchBus drives(probe_drive_set(), count_ports);
    platform::ScriptedFrontend frontend;
    con::attach(&frontend);
    ProtocolRun run;
    const uint64_t allocations_before = allocations();
    const Clock::time_point start = Clock::now();
    for (unsigned i = 0; i < times; ++i) shell::load();
    run.seconds = seconds_since(start);
    run.allocations = allocations() - allocations_before;
    // A new BenchBus counts from 0, so this is the total of all the passes, not of one.
    run.port_accesses = drives.accesses();
    con::attach(nullptr);
    return run;
}

}  // namespace bench
