// IDENTIFY DEVICE data of the emulated drive, read through the Data port.

#include <gtest/gtest.h>

#include <string>

#include "emu/emulated_bus.h"
#include "emu_host.h"

namespace {

using emu::DriveConfig;
using emu::DriveSet;
using emu::EmulatedBus;
using emu_test::Host;

// Puts one configured drive on an emulated bus, issues IDENTIFY DEVICE through Host and compares
// the 256 returned words with literal values. Tests start from the configuration built here,
// change the fields they are about and pass it to identify, which makes a new bus for each call,
// so no drive state carries over between cases.
DriveConfig drive(uint32_t sectors) {
    DriveConfig d{};
    d.position = 1;
    d.model = "EMU 40G";
    d.serial = "E0001";
    d.firmware = "1.0";
    d.sectors = sectors;
    return d;
}

// Host only refers to the bus, so the bus is a local that outlives it. The words are returned by
// value.
std::array<uint16_t, 256> identify(const DriveConfig& d) {
    EmulatedBus bus(DriveSet{{d}});
    return Host{bus, d.position}.identify();
}

// The characters of words first..last, high byte first.
std::string text_of(const std::array<uint16_t, 256>& w, int first, int last) {
    std::string s;
    for (int i = first; i <= last; ++i) {
        // 0x454D becomes "EM". Zero bytes are appended like any other and do not end the text.
        s += static_cast<char>(w[i] >> 8);
        s += static_cast<char>(w[i] & 0xFF);
    }
    return s;
}

TEST(EmuIdentify, TextFieldsHoldTwoCharactersAWordHighByteFirstBlankPadded) {
    auto w = identify(drive(78165360));
    EXPECT_EQ(w[27], ('E' << 8) | 'M');
    // Words 27 to 46 hold 40 characters, 7 of name and 33 blanks.
    EXPECT_EQ(text_of(w, 27, 46), "EMU 40G" + std::string(33, ' '));
    EXPECT_EQ(text_of(w, 10, 19), "E0001" + std::string(15, ' '));
    EXPECT_EQ(text_of(w, 23, 26), "1.0     ");
}

TEST(EmuIdentify, TextFieldsCarryAnyByteIncludingZeroAndCp866) {
    DriveConfig d = drive(1000);
    // The length of 4 keeps the leading NUL, which then lands in the high byte of word 27.
    d.model = std::string("\0A\x8C\xFF", 4);
    d.serial = std::string(20, 'S');
    auto w = identify(d);
    EXPECT_EQ(w[27], 0x0041);
    EXPECT_EQ(w[28], 0x8CFF);
    EXPECT_EQ(w[29], 0x2020);
    EXPECT_EQ(text_of(w, 10, 19), std::string(20, 'S')) << "a full field has no padding";
}

// Empty optionals ask for derived geometry; the last three fields are the expected words.
struct ChsCase {
    uint32_t sectors;
    std::optional<uint16_t> c, h, s;
    uint16_t cylinders, heads, per_track;
};

class EmuIdentifyChs : public ::testing::TestWithParam<ChsCase> {};

TEST_P(EmuIdentifyChs, GeometryIsGivenOrDerived) {
    const ChsCase& k = GetParam();
    DriveConfig d = drive(k.sectors);
    d.cylinders = k.c;
    d.heads = k.h;
    d.sectors_per_track = k.s;
    auto w = identify(d);
    EXPECT_EQ(w[1], k.cylinders);
    EXPECT_EQ(w[3], k.heads);
    EXPECT_EQ(w[6], k.per_track);
}

// Derived cylinders are sectors / (16 * 63), rounded down: 101807 / 1008 gives 100. The 78165360
// sectors would give 77545, hence the cap.
INSTANTIATE_TEST_SUITE_P(Cases, EmuIdentifyChs, ::testing::Values(
    ChsCase{1000, {}, {}, {}, 0, 16, 63},                    // below one cylinder
    ChsCase{1008 * 100 + 1007, {}, {}, {}, 100, 16, 63},     // whole cylinders only
    ChsCase{16383u * 1008, {}, {}, {}, 16383, 16, 63},
    ChsCase{78165360, {}, {}, {}, 16383, 16, 63},            // capped at 16,383
    ChsCase{1000, 20, 2, 25, 20, 2, 25}));                   // as configured

TEST(EmuIdentify, CapacityLbaFlagAndIntegrityWord) {
    for (uint32_t sectors : {0u, 1000u, 78165360u, 268435455u}) {
        auto w = identify(drive(sectors));
        // For 78165360, word 60 is 0xB570 and word 61 is 0x04A8.
        EXPECT_EQ(w[60] | uint32_t(w[61]) << 16, sectors) << "low word first";
        EXPECT_TRUE(w[49] & 0x0200) << "LBA supported";
        EXPECT_EQ(w[255] & 0xFF, 0xA5);
        unsigned sum = 0;
        // The sum takes in all 512 bytes, including the 0xA5 mark and the high byte of word 255,
        // which must bring the total to a multiple of 256.
        for (uint16_t word : w) sum += (word & 0xFF) + (word >> 8);
        EXPECT_EQ(sum % 256, 0u) << sectors;
    }
}

}  // namespace
