// Which port backend the program talks to, chosen from the environment:
// SURFSCAN_BUS (emulated, the default | ports | sat), SURFSCAN_DRIVES, SURFSCAN_DEVICES.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/port_bus.h"

namespace shell {

// A setting that cannot be honoured; what() is the whole line for the user, starting with
// "surfscan: " and naming what to fix.
struct BackendChoiceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ChosenBackend {
    std::unique_ptr<platform::PortBackend> backend;
    // Lines to show before the menu (channels or devices left alone, and why).
    std::vector<std::string> notices;
};

// Reads a variable; nullptr when unset. Tests pass their own environment.
using GetEnv = const char* (*)(const char* name);

ChosenBackend choose_backend(GetEnv getenv_fn);

// The text of --help.
const char* usage_text();

}  // namespace shell
