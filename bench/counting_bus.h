// A port backend that counts every access it passes on to the backend below it.
#pragma once

#include <cstdint>

#include "platform/port_bus.h"

namespace bench {

template <typename Inner>
class CountingBus final : public platform::PortBackend {
public:
    explicit CountingBus(Inner& inner) : inner_(inner) {}

    uint8_t in8(uint16_t port) override {
        ++accesses_;
        return inner_.in8(port);
    }
    void out8(uint16_t port, uint8_t value) override {
        ++accesses_;
        inner_.out8(port, value);
    }
    uint16_t in16(uint16_t port) override {
        ++accesses_;
        return inner_.in16(port);
    }
    void out16(uint16_t port, uint16_t value) override {
        ++accesses_;
        inner_.out16(port, value);
    }

    uint64_t accesses() const { return accesses_; }

private:
    Inner& inner_;
    uint64_t accesses_ = 0;
};

}  // namespace bench
