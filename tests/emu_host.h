// A minimal ATA host for the emulator tests: task-file accesses on one channel position,
// through the bus's ports only.
#pragma once

#include <array>
#include <cstdint>

#include "emu/emulated_bus.h"

namespace emu_test {

inline constexpr uint8_t BSY = 0x80, DRDY = 0x40, DF = 0x20, DSC = 0x10, DRQ = 0x08, ERR = 0x01;
inline constexpr uint8_t READY = DRDY | DSC;

struct Host {
    emu::EmulatedBus& bus;
    int position;

    uint16_t base() const { return emu::EmulatedBus::base_port_of(position); }
    uint8_t select() const { return emu::EmulatedBus::select_byte_of(position); }

    uint8_t status() { return bus.in8(base() + 7); }
    uint8_t error() { return bus.in8(base() + 1); }
    uint8_t reg(int offset) { return bus.in8(static_cast<uint16_t>(base() + offset)); }
    void out(int offset, uint8_t value) { bus.out8(static_cast<uint16_t>(base() + offset), value); }

    // Reads Status until BSY clears (at most `limit` reads) and returns the last reading.
    uint8_t settle(int limit = 100000) {
        uint8_t s = status();
        for (int i = 1; i < limit && (s & BSY); ++i) s = status();
        return s;
    }

    void select_device() { out(6, select()); }

    // Writes the task file the way the scan does (count, LBA low/mid/high, device) and the command.
    void issue(uint8_t command, uint32_t lba = 0, uint8_t count = 1) {
        out(2, count);
        out(3, static_cast<uint8_t>(lba));
        out(4, static_cast<uint8_t>(lba >> 8));
        out(5, static_cast<uint8_t>(lba >> 16));
        out(6, static_cast<uint8_t>(select() + ((lba >> 24) & 0x0F)));
        out(7, command);
    }

    // READ VERIFY SECTORS; returns the status once BSY clears.
    uint8_t verify(uint32_t lba, uint8_t count = 1) {
        issue(0x40, lba, count);
        return settle();
    }

    // WRITE SECTORS of one sector filled with `fill`; returns the final status, or the status
    // that was not DRQ when the drive asked for no data.
    uint8_t write(uint32_t lba, uint16_t fill = 0) {
        issue(0x30, lba, 1);
        uint8_t s = settle();
        if (!(s & DRQ)) return s;
        for (int i = 0; i < 256; ++i) bus.out16(base(), fill);
        return settle();
    }

    // IDENTIFY DEVICE, all 256 words.
    std::array<uint16_t, 256> identify() {
        select_device();
        out(7, 0xEC);
        settle();
        std::array<uint16_t, 256> words{};
        for (auto& w : words) w = bus.in16(base());
        return words;
    }

    // The 28-bit LBA in the task file (LBA mode).
    uint32_t lba_registers() {
        return uint32_t(reg(6) & 0x0F) << 24 | uint32_t(reg(5)) << 16 | uint32_t(reg(4)) << 8 | reg(3);
    }
};

}  // namespace emu_test
