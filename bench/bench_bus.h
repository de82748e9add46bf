// The emulated drives of a benchmark installed as the port backend, behind a counting backend
// when the run counts port accesses.
#pragma once

#include <cstdint>

#include "counting_bus.h"
#include "emu/emulated_bus.h"

namespace bench {

class BenchBus {
public:
    BenchBus(const emu::DriveSet& set, bool count_ports) : bus_(set), counting_(bus_), counted_(count_ports) {
        bus_.set_recording(false);
        bus_.set_pacing(false);
        platform::install_port_backend(count_ports ? static_cast<platform::PortBackend*>(&counting_) : &bus_);
    }
    ~BenchBus() { platform::install_port_backend(nullptr); }
    BenchBus(const BenchBus&) = delete;
    BenchBus& operator=(const BenchBus&) = delete;

    // Port accesses so far; 0 when they are not counted.
    uint64_t accesses() const { return counted_ ? counting_.accesses() : 0; }

private:
    emu::EmulatedBus bus_;
    CountingBus<emu::EmulatedBus> counting_;
    bool counted_;
};

}  // namespace bench
