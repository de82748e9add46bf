// The port bus: the four I/O port operations through which the ATA protocol reaches a drive.
// One backend is installed at start (emulated drives, direct ports or SAT pass-through); the
// protocol never knows which. Dispatch is one indirect call per access.
#pragma once

#include <cstdint>

namespace platform {

class PortBackend {
public:
    virtual ~PortBackend() = default;
    virtual uint8_t in8(uint16_t port) = 0;
    virtual void out8(uint16_t port, uint8_t value) = 0;
    virtual uint16_t in16(uint16_t port) = 0;
    virtual void out16(uint16_t port, uint16_t value) = 0;
};

// Reads as a floating bus: nothing answers on any port.
class FloatingBus final : public PortBackend {
public:
    uint8_t in8(uint16_t) override { return 0xFF; }
    void out8(uint16_t, uint8_t) override {}
    uint16_t in16(uint16_t) override { return 0xFFFF; }
    void out16(uint16_t, uint16_t) override {}
};

namespace detail {
extern PortBackend* current_backend;
}

// Installs the backend that the port operations reach; nullptr restores the floating bus.
// The caller keeps ownership and keeps the backend alive while it is installed.
void install_port_backend(PortBackend* backend);
PortBackend& installed_port_backend();

}  // namespace platform

inline uint8_t port_in8(uint16_t port) { return platform::detail::current_backend->in8(port); }
inline void port_out8(uint16_t port, uint8_t value) { platform::detail::current_backend->out8(port, value); }
inline uint16_t port_in16(uint16_t port) { return platform::detail::current_backend->in16(port); }
inline void port_out16(uint16_t port, uint16_t value) { platform::detail::current_backend->out16(port, value); }
