// A port backend for protocol tests: every access is logged, and reads are served from
// per-port queues of values (then a per-port default), so a test can play any device.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/port_bus.h"

namespace testing_support {

struct PortAccess {
    enum Kind { In8, Out8, In16, Out16 } kind;
    uint16_t port;
    uint16_t value;
    bool operator==(const PortAccess&) const = default;
};

class FakePorts final : public platform::PortBackend {
public:
    FakePorts() { platform::install_port_backend(this); }
    ~FakePorts() override { platform::install_port_backend(nullptr); }

    // Values the next reads of `port` return, in order.
    void queue(uint16_t port, std::initializer_list<uint16_t> values) {
        for (uint16_t v : values) reads_[port].push_back(v);
    }
    void queue_repeated(uint16_t port, uint16_t value, std::size_t times) {
        reads_[port].insert(reads_[port].end(), times, value);
    }
    // What `port` reads once its queue is empty (0xFF unless set).
    void set_default(uint16_t port, uint16_t value) { defaults_[port] = value; }
    // Called after every write, so a test can react to a command.
    std::function<void(uint16_t port, uint16_t value)> on_write;

    std::vector<PortAccess> log;
    std::size_t reads_of(uint16_t port) const {
        std::size_t n = 0;
        for (const auto& a : log)
            if ((a.kind == PortAccess::In8 || a.kind == PortAccess::In16) && a.port == port) ++n;
        return n;
    }
    std::vector<PortAccess> writes() const {
        std::vector<PortAccess> w;
        for (const auto& a : log)
            if (a.kind == PortAccess::Out8 || a.kind == PortAccess::Out16) w.push_back(a);
        return w;
    }

    uint8_t in8(uint16_t port) override { return static_cast<uint8_t>(read(PortAccess::In8, port)); }
    uint16_t in16(uint16_t port) override { return read(PortAccess::In16, port); }
    void out8(uint16_t port, uint8_t value) override { write(PortAccess::Out8, port, value); }
    void out16(uint16_t port, uint16_t value) override { write(PortAccess::Out16, port, value); }

private:
    uint16_t read(PortAccess::Kind kind, uint16_t port) {
        uint16_t v;
        auto& q = reads_[port];
        if (!q.empty()) {
            v = q.front();
            q.pop_front();
        } else {
            auto it = defaults_.find(port);
            v = it != defaults_.end() ? it->second : (kind == PortAccess::In16 ? 0xFFFF : 0xFF);
        }
        log.push_back({kind, port, v});
        return v;
    }
    void write(PortAccess::Kind kind, uint16_t port, uint16_t value) {
        log.push_back({kind, port, value});
        if (on_write) on_write(port, value);
    }

    std::map<uint16_t, std::deque<uint16_t>> reads_;
    std::map<uint16_t, uint16_t> defaults_;
};

}  // namespace testing_support
