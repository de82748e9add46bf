/*
 * Checks the ATA protocol code access by access against FakePorts, which hands out queued readings
 * first, then a port's default, and logs each read and write. A test scripts the status readings,
 * makes one or more calls and compares the log, so the order and number of port accesses count as
 * much as the results. The protocol keeps its channel, LBA split and stopped flag in globals, so
 * the fixture resets them before and after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ata/protocol.h"
#include "fake_ports.h"
#include "platform/long_wait.h"

namespace {

using testing_support::FakePorts;
using testing_support::PortAccess;

constexpr uint16_t kBase = 0x1F0;
constexpr uint16_t kStatusPort = kBase + 7;
constexpr uint16_t kErrorPort = kBase + 1;

// Builders for expected log entries; the offset is counted from the channel's base port.
PortAccess out8(uint16_t offset, uint16_t v) { return {PortAccess::Out8, static_cast<uint16_t>(kBase + offset), v}; }
PortAccess in8(uint16_t offset, uint16_t v) { return {PortAccess::In8, static_cast<uint16_t>(kBase + offset), v}; }

class AtaProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        ata::reset_protocol_state();
        // Far longer than a scripted wait needs; the test of a wait that runs out sets its own
        // short limit.
        ata::set_wait_limit(std::chrono::milliseconds(30000));
    }
    void TearDown() override { ata::reset_protocol_state(); }
    // Makes the channel at kBase device 0 the scan's channel.
    void use_channel(int16_t select = 0xE0) {
        ata::Hard1 = kBase;
        ata::Num1 = select;
    }
    // Constructing a FakePorts is enough for the ata calls to reach it. Several tests create a
    // local one to start with an empty log and empty queues.
    FakePorts ports;
};

TEST_F(AtaProtocol, BoundedWaitSucceedsOnTheLastOfItsReadings) {
    // The ready value arrives as reading 65535, the last one allowed. The 0x58 then satisfies the
    // second wait at its first reading, which makes 65536 in all.
    ports.queue_repeated(kStatusPort, 0x00, 65534);
    ports.queue(kStatusPort, {0x50, 0x58});
    ports.set_default(kBase, 0x4142);
    EXPECT_EQ(ata::getideinfo(kBase, ata::dinfo, 0xE0), 0);
    EXPECT_EQ(ports.reads_of(kStatusPort), 65536u);
    EXPECT_EQ(ata::Hard1, kBase);
    EXPECT_EQ(ata::Num1, 0xE0);
    // The last of the 256 words shows that the whole block was read.
    EXPECT_EQ(static_cast<uint16_t>(ata::dinfo[255]), 0x4142);
}

TEST_F(AtaProtocol, GetideinfoTimesOutWithoutTouchingAnything) {
    // Values that differ from the call's own channel, so that a failed call that changed them
    // would show.
    ata::Hard1 = 0x170;
    ata::Num1 = 0xF0;
    ata::dinfo[0] = 1234;
    // Nothing answers: 65,535 readings, no write at all.
    ports.set_default(kStatusPort, 0xFF);
    EXPECT_EQ(ata::getideinfo(kBase, ata::dinfo, 0xE0), 1);
    EXPECT_EQ(ports.reads_of(kStatusPort), 65535u);
    EXPECT_TRUE(ports.writes().empty());
    EXPECT_EQ(ata::retry, 0);

    // The device refuses IDENTIFY: 0x59 is not 0x58, and no data is read.
    ports.log.clear();
    // One good reading lets the command go out; after that 0x59 never equals the value awaited.
    ports.queue(kStatusPort, {0x50});
    ports.set_default(kStatusPort, 0x59);
    EXPECT_EQ(ata::getideinfo(kBase, ata::dinfo, 0xE0), 1);
    EXPECT_EQ(ports.reads_of(kBase), 0u);
    EXPECT_EQ(ata::Hard1, 0x170);
    EXPECT_EQ(ata::Num1, 0xF0);
    EXPECT_EQ(ata::dinfo[0], 1234);
}

TEST_F(AtaProtocol, GetideinfoPortSequence) {
    ports.queue(kStatusPort, {0x50, 0x58});
    EXPECT_EQ(ata::getideinfo(kBase, ata::dinfo, 0xF0), 0);
    // Two status readings, two writes and 256 data words.
    ASSERT_EQ(ports.log.size(), 2u + 2u + 256u);
    EXPECT_EQ(ports.log[0], in8(7, 0x50));
    EXPECT_EQ(ports.log[1], out8(6, 0xF0));
    EXPECT_EQ(ports.log[2], out8(7, 0xEC));
    EXPECT_EQ(ports.log[3], in8(7, 0x58));
    for (std::size_t i = 4; i < ports.log.size(); ++i) EXPECT_EQ(ports.log[i].kind, PortAccess::In16);
    // The word counter is left one past the last index.
    EXPECT_EQ(ata::wordno, 256);
}

TEST_F(AtaProtocol, StartSelectsAndIdlesWhateverTheWaitsGive) {
    // 0x00 satisfies neither wait, so both run to their full 65535 readings and the writes between
    // them still happen.
    ports.set_default(kStatusPort, 0x00);
    ata::start(kBase, 0xF0);
    auto w = ports.writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], out8(6, 0xF0));
    EXPECT_EQ(w[1], out8(7, 0xE1));
    EXPECT_EQ(ports.reads_of(kStatusPort), 2u * 65535u);
    // Select and command follow the first wait directly.
    EXPECT_EQ(ports.log[65535], out8(6, 0xF0));
    EXPECT_EQ(ports.log[65536], out8(7, 0xE1));
    // Only a successful getideinfo makes a channel the current one; start leaves it alone.
    EXPECT_EQ(ata::Hard1, 0);
}

TEST_F(AtaProtocol, StatusComparisonIgnoresOnlyDsc) {
    struct Case {
        uint8_t reading;
        bool satisfies_ready;
    };
    // 0x50 and 0x40 differ only in the DSC bit, 0x10, and both pass. Each other reading differs in
    // some further bit and fails.
    for (Case c : {Case{0x50, true}, {0x40, true}, {0x52, false}, {0xD0, false}, {0x51, false}, {0x70, false},
                   {0x00, false}, {0xFF, false}}) {
        FakePorts p;
        p.queue(kStatusPort, {c.reading});
        p.set_default(kStatusPort, 0x00);
        ata::start(kBase, 0xE0);
        // When the first reading satisfies the wait, select follows it at once.
        EXPECT_EQ(p.log[1].kind == PortAccess::Out8, c.satisfies_ready) << std::hex << int(c.reading);
    }
    // A drive without DSC delivers IDENTIFY with 0x48.
    FakePorts p;
    p.queue(kStatusPort, {0x40, 0x48});
    EXPECT_EQ(ata::getideinfo(kBase, ata::dinfo, 0xE0), 0);
}

TEST_F(AtaProtocol, WaitStatusComparesEachReadingWithItsOwnValue) {
    use_channel();
    // The first reading of a pass is compared with `first` only, the second with `second` only.
    ports.queue(kStatusPort, {0x51, 0x50, 0x00, 0x51});
    EXPECT_EQ(ata::wait_status(0x50, 0x51), 0x51);
    EXPECT_EQ(ports.reads_of(kStatusPort), 4u);
    ports.queue(kStatusPort, {0x40});
    EXPECT_EQ(ata::wait_status(0x50, 0x51), 0x50);
    // The result is the value waited for, not the raw reading: 0x41 lacks DSC but is reported as
    // 0x51.
    ports.queue(kStatusPort, {0x41, 0x41});
    EXPECT_EQ(ata::wait_status(0x50, 0x51), 0x51);
}

TEST_F(AtaProtocol, SplitLba) {
    struct Case {
        int32_t lba;
        uint32_t a, b, c, d;
        uint8_t device0, device1;
    };
    // 180150001 is 0x0ABCDEF1, so the bytes from the lowest up are F1, DE, BC and 0A. 268435455 is
    // 0x0FFFFFFF, the largest 28-bit LBA.
    for (Case k : {Case{0, 0, 0, 0, 0, 0xE0, 0xF0}, {180150001, 0xF1, 0xDE, 0xBC, 0x0A, 0xEA, 0xFA},
                   {268435455, 0xFF, 0xFF, 0xFF, 0x0F, 0xEF, 0xFF}}) {
        ata::split_lba(k.lba);
        EXPECT_EQ(ata::a, k.a);
        EXPECT_EQ(ata::b, k.b);
        EXPECT_EQ(ata::c, k.c);
        EXPECT_EQ(ata::d, k.d);
        // The split leaves the low 16 bits behind in temp.
        EXPECT_EQ(ata::temp, k.lba % 65536);
        for (auto [select, expected] : {std::pair<int16_t, uint8_t>{0xE0, k.device0}, {0xF0, k.device1}}) {
            FakePorts p;
            p.set_default(kStatusPort, 0x50);
            use_channel(select);
            ata::verify_sectors(1);
            // The fifth write is the device byte, where the top LBA bits join the select value:
            // 0xE0 with 0x0A gives 0xEA.
            EXPECT_EQ(p.writes()[4], out8(6, expected));
        }
    }
}

TEST_F(AtaProtocol, VerifySectorsPortSequence) {
    use_channel();
    ata::split_lba(180150001);
    for (uint8_t count : {200, 1}) {
        ports.log.clear();
        // The first reading is used up by the wait before the command, the other two by one pass
        // of the final wait.
        ports.queue(kStatusPort, {0x50, 0x00, 0x51});
        EXPECT_EQ(ata::verify_sectors(count), 0x51);
        // The command byte comes last because writing it starts the command, and the drive then
        // takes its count and address from the other registers.
        std::vector<PortAccess> expected = {in8(7, 0x50),  out8(2, count), out8(3, 0xF1), out8(4, 0xDE),
                                            out8(5, 0xBC), out8(6, 0xEA),  out8(7, 0x40)};
        ASSERT_GE(ports.log.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ports.log[i], expected[i]) << i;
        // The final wait: the first reading of a pass is compared with 0x50, the second with 0x51.
        EXPECT_EQ(ports.log.size(), expected.size() + 2);
        EXPECT_EQ(ports.reads_of(kErrorPort), 0u);
    }
}

TEST_F(AtaProtocol, RepairSequenceWritesOneSectorOfZerosThenVerifies) {
    use_channel(0xF0);
    ata::split_lba(1000);
    ata::talvo[0] = 0;  // all zero as load leaves them
    // The repair follows a failed verify, so the drive may still show 0x51; the first wait must
    // accept that as well as 0x50.
    ports.queue(kStatusPort, {0x51,         // step 1 (first reading is not 0x50, second is 0x51)
                              0x51,
                              0x58,         // step 8
                              0x50,         // step 10
                              0x00, 0x51}); // step 17
    ata::write_sector();
    EXPECT_EQ(ata::verify_after_write(1), 0x51);
    std::vector<PortAccess> w = ports.writes();
    // Five task registers and a command, 256 data words, then the registers and a command again.
    // LBA 1000 is 0x03E8, hence E8 and 03.
    ASSERT_EQ(w.size(), 6u + 256u + 6u);
    std::vector<PortAccess> task = {out8(2, 1), out8(3, 0xE8), out8(4, 0x03), out8(5, 0), out8(6, 0xF0)};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(w[i], task[i]);
    EXPECT_EQ(w[5], out8(7, 0x30));
    for (std::size_t i = 6; i < 262; ++i) EXPECT_EQ(w[i], (PortAccess{PortAccess::Out16, kBase, 0}));
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(w[262 + i], task[i]);
    EXPECT_EQ(w[267], out8(7, 0x40));
    // Exactly the six waits' readings: no wait in front of the second verify.
    EXPECT_EQ(ports.reads_of(kStatusPort), 6u);
}

TEST_F(AtaProtocol, ErrorRegisterTestIsWholeByteEqualityReadAnewEachTime) {
    use_channel();
    struct Case {
        uint8_t value;
        int code;
        std::size_t reads;
    };
    // Reads equal the code plus one, as each candidate value costs its own read. A combined value
    // such as 0x41 equals none of the eight and uses all eight reads.
    for (Case k : {Case{0x00, ata::kNoErrorCode, 8}, {0x01, 0, 1}, {0x02, 1, 2}, {0x04, 2, 3}, {0x08, 3, 4},
                   {0x10, 4, 5}, {0x20, 5, 6}, {0x40, 6, 7}, {0x80, 7, 8}, {0x41, ata::kNoErrorCode, 8},
                   {0x84, ata::kNoErrorCode, 8}, {0x14, ata::kNoErrorCode, 8}}) {
        FakePorts p;
        p.set_default(kErrorPort, k.value);
        EXPECT_EQ(ata::error_test(), k.code) << std::hex << int(k.value);
        EXPECT_EQ(p.reads_of(kErrorPort), k.reads);
    }
    // A register that changes between reads is judged reading by reading.
    FakePorts p;
    // 0x40 is compared with 0x01 and fails; the next read, 0x02, is compared with 0x02 and gives
    // code 1, though the first value would have been code 6.
    p.queue(kErrorPort, {0x40, 0x02});
    EXPECT_EQ(ata::error_test(), 1);
}

TEST_F(AtaProtocol, Totext) {
    int16_t words[256] = {};
    // The high byte of a word comes first: 0x41 is A, 0x42 is B.
    words[3] = 0x4142;
    EXPECT_STREQ(ata::totext(words, 3, 3), "AB");
    // A first word beyond the last gives empty text.
    EXPECT_STREQ(ata::totext(words, 4, 3), "");
    for (int k = 27; k <= 46; ++k) words[k] = 0x2020;
    words[27] = 0x5844;  // "XD"
    const char* model = ata::totext(words, 27, 46);
    // Twenty words of two characters, with trailing blanks kept.
    EXPECT_EQ(std::strlen(model), 40u);
    EXPECT_EQ(std::string(model, 2), "XD");
    // A caller that needs the earlier text must copy it before the next call, as the old pointer
    // now shows the new text.
    const char* again = ata::totext(words, 3, 3);
    EXPECT_EQ(model, again) << "one buffer, overwritten by every call";
    EXPECT_STREQ(model, "AB");
    words[10] = 0x3100;  // a zero byte ends the text early
    EXPECT_STREQ(ata::totext(words, 10, 19), "1");
}

TEST_F(AtaProtocol, AWaitThatRunsOutStopsTheDrive) {
    use_channel();
    // Keeps the test short, since 0xD0 never ends the wait.
    ata::set_wait_limit(std::chrono::milliseconds(20));
    ports.set_default(kStatusPort, 0xD0);
    // Static so that the hook can count without capturing anything; it is zeroed separately
    // because it outlives a single run of the test.
    static int ticks;
    ticks = 0;
    platform::set_long_wait_hook([] { ++ticks; });
    EXPECT_EQ(ata::verify_sectors(200), 0);
    // Removed at once so that later tests do not call into this one.
    platform::set_long_wait_hook(nullptr);
    EXPECT_TRUE(ata::drive_stopped());
    EXPECT_GT(ticks, 0) << "a long wait lets the screen catch up";
    EXPECT_TRUE(ports.writes().empty());
    // No further command reaches a drive that stopped answering.
    ports.log.clear();
    // While the flag is set, the three calls return without even reading the status; verify
    // reports 0, which is no status a wait can succeed with.
    EXPECT_EQ(ata::verify_sectors(1), 0);
    ata::write_sector();
    EXPECT_EQ(ata::verify_after_write(1), 0);
    EXPECT_TRUE(ports.log.empty());
    // The flag stays set until it is cleared explicitly.
    ata::clear_drive_stopped();
    EXPECT_FALSE(ata::drive_stopped());
}

TEST_F(AtaProtocol, ARefusedWriteSkipsTheDataPhase) {
    use_channel();
    ata::split_lba(5);
    // Ready, then the drive ends WRITE SECTORS at once with ERR and no DRQ.
    ports.queue(kStatusPort, {0x50});
    ports.set_default(kStatusPort, 0x51);
    ata::write_sector();
    // A refusal is an answer, so it must not be confused with a drive that has stopped answering.
    EXPECT_FALSE(ata::drive_stopped());
    for (const auto& acc : ports.log) EXPECT_NE(acc.kind, PortAccess::Out16);
    // A stale 0x51 that turns into DRQ is not taken for a refusal.
    FakePorts p;
    // Ready, a leftover error status, busy, data request, done. A single 0x51 right after the
    // command must therefore not end the write, or the 256 words would never be sent.
    p.queue(kStatusPort, {0x50, 0x51, 0xD0, 0x58, 0x50});
    ata::write_sector();
    std::size_t words = 0;
    for (const auto& acc : p.log) words += acc.kind == PortAccess::Out16;
    EXPECT_EQ(words, 256u);
}

}  // namespace
