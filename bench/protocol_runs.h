// The protocol and the menu's probe on their own, without a whole program run.
#pragma once

#include <cstdint>

namespace bench {

struct ProtocolRun {
    double seconds = 0;
    uint64_t port_accesses = 0;  // when counted
    uint64_t allocations = 0;
};

// The blocks of a whole scan of the largest 28-bit drive through ata::split_lba and
// ata::verify_sectors(200) alone: no screen, no keyboard.
ProtocolRun run_protocol_floor(bool count_ports);

// shell::load() `times` times over the drives of probe_drive_set() (four empty positions),
// on the scripted front-end.
ProtocolRun run_menu_probe(unsigned times, bool count_ports);

}  // namespace bench
