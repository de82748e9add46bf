/*
 * Checks which accesses bus::DirectPorts passes on to the port instructions and which it answers
 * itself as a floating bus. RecordingIo takes the place of the instructions: byte reads come from
 * its table, and every access lands in touched, so an empty list proves that nothing got through.
 * Each test sets three usable flags, drives the ports and then inspects the recorder through io().
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "bus/direct_ports.h"

namespace {

// Port instructions that answer from a table and record every access.
struct RecordingIo {
    std::map<uint16_t, uint8_t> bytes;
    std::vector<uint16_t> touched;
    // Byte and word writes share one list, so their order among each other can be checked too.
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    int pauses = 0;

    uint8_t inb(uint16_t port) {
        touched.push_back(port);
        auto it = bytes.find(port);
        return it == bytes.end() ? 0x00 : it->second;
    }
    void outb(uint16_t port, uint8_t value) {
        touched.push_back(port);
        writes.emplace_back(port, value);
    }
    uint16_t inw(uint16_t port) {
        touched.push_back(port);
        return 0x1234;
    }
    void outw(uint16_t port, uint16_t value) {
        touched.push_back(port);
        writes.emplace_back(port, value);
    }
    void pause_while_busy() { ++pauses; }
};

using Ports = bus::DirectPorts<RecordingIo>;

TEST(DirectPorts, AHeldChannelAndPortsOutsideTheChannelsAreNeverTouched) {
    Ports ports(RecordingIo{}, {false, true, true});  // 0x1F0 held by a driver
    for (uint16_t port = 0x1F0; port <= 0x1F7; ++port) {
        EXPECT_EQ(ports.in8(port), 0xFF);
        ports.out8(port, 0xEC);
    }
    EXPECT_EQ(ports.in16(0x1F0), 0xFFFF);
    ports.out16(0x1F0, 0);
    // 0x1EF and 0x1F8 lie one port below and one above the first channel, 0x0FF and 0x108 do the
    // same for the third.
    for (uint16_t port : {0x1EF, 0x1F8, 0x3F6, 0x376, 0x0FF, 0x108}) {
        EXPECT_EQ(ports.in8(port), 0xFF) << port;
        ports.out8(port, 0);
    }
    EXPECT_TRUE(ports.io().touched.empty());

    ports.io().bytes[0x177] = 0x50;
    EXPECT_EQ(ports.in8(0x177), 0x50);
    ports.out8(0x106, 0xE0);
    EXPECT_EQ(ports.in16(0x170), 0x1234);
    ports.out16(0x100, 0xBEEF);
    EXPECT_EQ(ports.io().touched, (std::vector<uint16_t>{0x177, 0x106, 0x170, 0x100}));
    EXPECT_EQ(ports.io().writes, (std::vector<std::pair<uint16_t, uint16_t>>{{0x106, 0xE0}, {0x100, 0xBEEF}}));
}

TEST(DirectPorts, OnlyStatusReadingsOfABusyDrivePause) {
    struct Case {
        uint16_t port;
        uint8_t value;
        bool pauses;
    };
    const Case cases[] = {
        {0x1F7, 0x80, true},  {0x1F7, 0xD0, true},  {0x177, 0x90, true},  {0x107, 0xC0, true},
        {0x1F7, 0xFF, false},  // floating bus: nothing there
        {0x1F7, 0x00, false},  // absent device beside a present one
        {0x1F7, 0x50, false}, {0x1F7, 0x58, false}, {0x1F7, 0x51, false},
        {0x1F1, 0x80, false},  // an Error value with bit 7 set is no busy status
        {0x1F2, 0xC8, false},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case, so pauses starts at 0 and the expected value is exactly
        // 0 or 1.
        Ports ports(RecordingIo{}, {true, true, true});
        ports.io().bytes[c.port] = c.value;
        EXPECT_EQ(ports.in8(c.port), c.value);
        EXPECT_EQ(ports.io().pauses, c.pauses ? 1 : 0) << std::hex << c.port << " " << int(c.value);
    }
}

}  // namespace
