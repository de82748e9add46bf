// Direct x86 port I/O on the three channel bases. A channel that a kernel driver holds is never
// read or written: its positions read as a floating bus. The port access itself (inb/outb on a
// PC, a recording fake in the tests) is a template parameter, so the per-access cost stays one
// virtual call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bus/channels.h"
#include "bus/proc_ioports.h"
#include "platform/port_bus.h"

namespace bus {

// Which channels may be touched, and a notice for each one that a driver holds.
struct ChannelPlan {
    std::array<bool, channel_bases.size()> usable{};
    std::vector<std::string> notices;
};

ChannelPlan plan_channels(const IoportsTable& ioports);

// A Status reading from a drive that is there and busy. 0xFF (nothing on the bus) also has
// bit 7 set, but means no drive at all.
inline bool shows_busy_drive(uint8_t value) { return (value & ata::kBsy) && value != ata::kFloatingBus; }

// Io provides inb/outb/inw/outw(port[, value]) and pause_while_busy().
template <class Io>
class DirectPorts final : public platform::PortBackend {
public:
    DirectPorts(Io io, std::array<bool, channel_bases.size()> usable) : io_(std::move(io)), usable_(usable) {}

    uint8_t in8(uint16_t port) override {
        if (!usable(port)) return ata::kFloatingBus;
        const uint8_t value = io_.inb(port);
        // A busy drive's Status readings are paced (see pause_while_busy), so that the
        // 65,535-reading waits last long enough for a drive to spin up; readings of a ready
        // drive or of an empty position come back at once.
        if ((port & 7) == ata::kStatus && shows_busy_drive(value)) io_.pause_while_busy();
        return value;
    }
    void out8(uint16_t port, uint8_t value) override {
        if (usable(port)) io_.outb(port, value);
    }
    uint16_t in16(uint16_t port) override { return usable(port) ? io_.inw(port) : uint16_t{0xFFFF}; }
    void out16(uint16_t port, uint16_t value) override {
        if (usable(port)) io_.outw(port, value);
    }

    Io& io() { return io_; }

private:
    bool usable(uint16_t port) const {
        const auto channel = channel_of(port);
        return channel && usable_[*channel];
    }

    Io io_;
    std::array<bool, channel_bases.size()> usable_;
};

}  // namespace bus
