// Whole runs of the program against an emulated drive set: the real menu and scan, driven by
// the keys a user presses to scan the first drive over its whole range and leave (Enter on
// the menu, Enter on both range prompts, Enter after the scan, Esc on the menu).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "emu/drive_set.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// The state of the run each time the program waits for a key.
struct WaitMark {
    Clock::time_point at;
    uint64_t allocations;   // operator new calls so far on the program's thread
    uint64_t port_accesses; // so far, when ports are counted; else 0
    std::string row1;       // the screen's first row, as UTF-8
};

struct ProgramRun {
    int exit_status = -1;  // -1: the key script ran out
    std::vector<WaitMark> waits;
    // What reached the terminal (pseudo-terminal runs only).
    uint64_t terminal_bytes = 0;
    uint64_t scan_terminal_bytes = 0;
    unsigned scan_updates = 0;       // bursts of output during the scan
    double longest_gap_seconds = 0;  // longest time without output during the scan

    // Whether the run went menu, start prompt, end prompt, scan, closing wait, menu, Esc.
    bool complete() const { return exit_status == 1 && waits.size() == 5; }
    // The scan: from the wait on the end prompt to the closing wait for Enter.
    const WaitMark& scan_start() const { return waits[2]; }
    const WaitMark& scan_end() const { return waits[3]; }
    double scan_seconds() const { return std::chrono::duration<double>(scan_end().at - scan_start().at).count(); }
    uint64_t scan_allocations() const { return scan_end().allocations - scan_start().allocations; }
    uint64_t scan_port_accesses() const { return scan_end().port_accesses - scan_start().port_accesses; }
};

// On the scripted front-end, no screen drawn.
ProgramRun run_headless(const emu::DriveSet& set, bool count_ports);
// On the terminal front-end, drawing into a pseudo-terminal whose keyboard the run types on.
ProgramRun run_on_pty(const emu::DriveSet& set, bool count_ports);

// Puts every variable of the protocol, the scan and the menu back to its start value.
void reset_program_state();

}  // namespace bench
