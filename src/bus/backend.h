// Opening the backends that reach real drives: direct x86 port I/O and SAT pass-through.
// Both open before the menu appears; what goes wrong then is one line for the user.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/port_bus.h"

namespace bus {

// A backend that cannot be opened: one line naming what to fix (the program exits with 2).
struct BackendError : std::runtime_error {
    using runtime_error::runtime_error;
};

// An opened backend and the lines to show before the menu (channels or devices left alone).
struct OpenedBackend {
    std::unique_ptr<platform::PortBackend> backend;
    std::vector<std::string> notices;
};

// Direct port I/O on the three channel bases (SURFSCAN_BUS=ports). Throws BackendError.
OpenedBackend open_direct_ports();

// SAT pass-through to the block devices listed for positions 1..6, comma-separated, an empty
// entry leaving its position empty (SURFSCAN_BUS=sat, SURFSCAN_DEVICES). Throws BackendError.
OpenedBackend open_sat(std::string_view devices_list);

}  // namespace bus
