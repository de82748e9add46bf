#include "bus/direct_ports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bus/backend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>

#include <chrono>
#define SURFSCAN_HAS_PORT_IO 1
#endif

namespace bus {

ChannelPlan plan_channels(const IoportsTable& ioports) {
    ChannelPlan plan;
    for (size_t i = 0; i < channel_bases.size(); ++i) {
        const uint16_t base = channel_bases[i];
        const auto driver = driver_claiming(ioports, base, base + registers_per_channel - 1);
        plan.usable[i] = !driver;
        if (driver) plan.notices.push_back(held_channel_notice(base, *driver));
    }
    return plan;
}

namespace {

#ifdef SURFSCAN_HAS_PORT_IO

IoportsTable read_proc_ioports() {
    std::ifstream file("/proc/ioports");
    std::ostringstream text;
    if (!file || !(text << file.rdbuf()))
        throw BackendError(std::string("surfscan: cannot read /proc/ioports to see which channels the kernel holds: ") +
                           std::strerror(errno));
    IoportsTable table = parse_ioports(text.str());
    if (table.addresses_hidden)
        throw BackendError(
            "surfscan: /proc/ioports hides its addresses from this user, so the channels the kernel holds are "
            "unknown: run as root or choose SURFSCAN_BUS=sat");
    return table;
}

// The PC's port instructions. ioperm has opened exactly the eight registers of each usable base.
struct X86PortIo {
    uint8_t inb(uint16_t port) { return ::inb(port); }
    void outb(uint16_t port, uint8_t value) { ::outb(value, port); }
    uint16_t inw(uint16_t port) { return ::inw(port); }
    void outw(uint16_t port, uint16_t value) { ::outw(value, port); }

    // An inb costs about 0.5-1 us, so the 65,535 Status readings of a bounded wait would pass in
    // some 50 ms, far less than the ~10 s a drive may stay busy spinning up after IDLE
    // IMMEDIATE. Each reading that shows a present, busy drive is therefore stretched to 160 us:
    // 65,535 of them last at least 10.5 s. A busy-wait on the monotonic clock, not a sleep:
    // the timer slack of a sleep would make each pause several times longer than asked.
    void pause_while_busy() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(160);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
};

void open_channel_ports(uint16_t base) {
    if (ioperm(base, registers_per_channel, 1) == 0) return;
    if (errno == EPERM)
        throw BackendError(
            "surfscan: direct port access needs root (CAP_SYS_RAWIO): run as root or choose SURFSCAN_BUS=sat");
    char line[160];
    std::snprintf(line, sizeof line, "surfscan: cannot open ports 0x%X-0x%X (ioperm): %s", unsigned{base},
                  unsigned{base} + registers_per_channel - 1u, std::strerror(errno));
    throw BackendError(line);
}

#endif

}  // namespace

OpenedBackend open_direct_ports() {
#ifdef SURFSCAN_HAS_PORT_IO
    ChannelPlan plan = plan_channels(read_proc_ioports());
    for (size_t i = 0; i < channel_bases.size(); ++i)
        if (plan.usable[i]) open_channel_ports(channel_bases[i]);
    return {std::make_unique<DirectPorts<X86PortIo>>(X86PortIo{}, plan.usable), std::move(plan.notices)};
#else
    throw BackendError(
        "surfscan: direct port access (SURFSCAN_BUS=ports) exists only on x86 PCs: choose SURFSCAN_BUS=sat");
#endif
}

}  // namespace bus
