/*
 * Drives bus::SatBackend through its ports, as the ATA protocol would, and checks the pass-through
 * commands that come out and the register values that come back. Each position has a Script, which
 * supplies the responses and collects the calls of its ScriptedTransport. A test attaches
 * positions, queues responses, writes the task file and then reads Status, Error or data.
 * Responses must be queued before the write that sends the command: the Command write, or for
 * WRITE SECTORS the last data word.
 */
#include <gtest/gtest.h>

#include <memory>

#include "bus/sat_backend.h"
#include "sat_script.h"

namespace {

using namespace sat_script;
using bus::AtaRegisters;
using bus::DataDirection;
using bus::SatBackend;

// ---- the register file, driven through its ports as the protocol drives it -------------

class SatRegisterFile : public ::testing::Test {
protected:
    // Devices at the positions given (1..6); the others stay empty.
    void attach(std::initializer_list<int> positions) {
        std::array<std::unique_ptr<bus::SatTransport>, bus::position_count> transports;
        // Position p is index p - 1. The transport works on the script held by the fixture, so
        // responses queued after attach() still count and the calls can be read from it.
        for (int p : positions) transports[p - 1] = std::make_unique<ScriptedTransport>(scripts[p - 1]);
        backend = std::make_unique<SatBackend>(std::move(transports));
    }

    // Task file and Command writes in the protocol's order.
    void command(uint16_t base, uint8_t device, uint8_t count, uint32_t lba, uint8_t code) {
        backend->out8(base + 2, count);
        backend->out8(base + 3, lba & 0xFF);
        backend->out8(base + 4, (lba >> 8) & 0xFF);
        backend->out8(base + 5, (lba >> 16) & 0xFF);
        // LBA bits 27:24 share the Device register with the select bits: for 0x0ABCDEF1 and device
        // 0xF0 the byte is 0xFA.
        backend->out8(base + 6, device | ((lba >> 24) & 0x0F));
        // This write starts the command with whatever the other registers hold, so it has to come
        // last.
        backend->out8(base + 7, code);
    }
    void select(uint16_t base, uint8_t device) { backend->out8(base + 6, device); }
    uint8_t status(uint16_t base = 0x1F0) { return backend->in8(base + 7); }
    uint8_t error(uint16_t base = 0x1F0) { return backend->in8(base + 1); }

    void write_words(uint16_t base, int n, uint16_t first = 0) {
        // Both bytes of the word grow by one per step, and the sum wraps at 16 bits. Words differ
        // from their neighbours, so a lost or repeated one shows up in the data.
        for (int i = 0; i < n; ++i) backend->out16(base, static_cast<uint16_t>(first + i * 0x0101));
    }

    // Declared before backend and therefore destroyed after it, so the scripts outlive the
    // transports that use them.
    std::array<Script, bus::position_count> scripts;
    std::unique_ptr<SatBackend> backend;
};

// ---- CDBs ----------------------------------------------------------------------------------

struct CdbCase {
    const char* name;
    uint8_t command;
    uint8_t protocol_byte;  // CDB byte 1
    uint8_t flags;          // CDB byte 2
    DataDirection direction;
};

void PrintTo(const CdbCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from SatRegisterFile.
class SatCdb : public SatRegisterFile, public ::testing::WithParamInterface<CdbCase> {
protected:
    // Runs the command on position 2 (0x1F0, device 1) with features 0x5A, count 0xC8, LBA
    // 0x0ABCDEF1, through its data phase.
    void run_command() {
        const auto& c = GetParam();
        // command() does not write the Features register, so it is set here first.
        backend->out8(0x1F1, 0x5A);
        command(0x1F0, 0xF0, 0xC8, 0x0ABCDEF1, c.command);
        // The count 0xC8 is 200 sectors, so 200 * 256 = 51200 words have to follow before the
        // command is complete.
        if (c.direction == DataDirection::to_device) write_words(0x1F0, 0xC8 * 256);
        if (c.direction == DataDirection::from_device)
            for (int i = 0; i < 256; ++i) backend->in16(0x1F0);
    }
};

TEST_P(SatCdb, SixteenByteFormCarriesTheTaskFile) {
    const auto& c = GetParam();
    attach({2});
    run_command();
    ASSERT_EQ(scripts[1].calls.size(), 1u);
    const Call& call = scripts[1].calls[0];
    // The Device byte goes as the protocol wrote it, device bit and LBA 27:24 included.
    EXPECT_EQ(call.cdb, (Bytes{0x85, c.protocol_byte, c.flags, 0, 0x5A, 0, 0xC8, 0, 0xF1, 0, 0xDE, 0, 0xBC, 0xFA,
                               c.command, 0}));
    EXPECT_EQ(call.direction, c.direction);
    // A write carries count * 512 = 102400 bytes. IDENTIFY returns a single 512-byte block
    // whatever the Count register says, here 200.
    const int expected_len = c.direction == DataDirection::to_device   ? 0xC8 * 512
                             : c.direction == DataDirection::from_device ? 512
                                                                         : 0;
    EXPECT_EQ(call.data_len, expected_len);
}

TEST_P(SatCdb, TwelveByteFormAfterTheSixteenByteFormIsRefused) {
    const auto& c = GetParam();
    attach({2});
    Script& s = scripts[1];
    // The first response refuses the 16-byte opcode, the second answers the retry. Each kind of
    // command needs a fitting success: data for IDENTIFY, register sense for the others.
    s.responses = {check(invalid_opcode_sense()), c.direction == DataDirection::from_device ? good(Bytes(512, 7))
                                                                                             : check(success_sense())};
    run_command();
    ASSERT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[0].cdb[0], 0x85);
    // The short form has one byte per register, without the high-order bytes that are zero in the
    // long form, so Features moves from byte 4 to byte 3 and Command from byte 14 to byte 9.
    EXPECT_EQ(s.calls[1].cdb, (Bytes{0xA1, c.protocol_byte, c.flags, 0x5A, 0xC8, 0xF1, 0xDE, 0xBC, 0xFA, c.command, 0, 0}));
    EXPECT_EQ(s.calls[1].direction, c.direction);
    EXPECT_NE(status(), 0xFF);

    // The device keeps the 12-byte form.
    run_command();
    // Two calls from the first run and one from this: the 16-byte form is not tried again, which
    // would have made four.
    ASSERT_EQ(s.calls.size(), 3u);
    EXPECT_EQ(s.calls[2].cdb[0], 0xA1);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SatCdb,
    ::testing::Values(
        // protocol << 1; flags: ck_cond 0x20, t_dir 0x08, byt_blok 0x04, t_length 2
        CdbCase{"IdleImmediate", 0xE1, 3 << 1, 0x26, DataDirection::none},
        CdbCase{"ReadVerify", 0x40, 3 << 1, 0x26, DataDirection::none},
        CdbCase{"Identify", 0xEC, 4 << 1, 0x0E, DataDirection::from_device},
        CdbCase{"WriteSectors", 0x30, 5 << 1, 0x26, DataDirection::to_device}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what Status and Error read after a command -----------------------------------------------

struct OutcomeCase {
    const char* name;
    Response response;
    uint8_t status;
    uint8_t error;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class SatOutcome : public SatRegisterFile, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SatOutcome, StatusAndErrorAreWhatTheDriveReported) {
    attach({1});
    // Queued before command(), because READ VERIFY has no data phase and goes to the device with
    // the Command write.
    scripts[0].responses = {GetParam().response};
    command(0x1F0, 0xE0, 1, 1000, 0x40);
    EXPECT_EQ(status(), GetParam().status);
    EXPECT_EQ(error(), GetParam().error);
}

// The address is 0x03E8 = 1000, split into low byte 0xE8 and middle byte 0x03; the two upper parts
// stay zero.
const AtaRegisters unc_at_1000{.error = 0x40, .status = 0x51, .count = 1, .lba_low = 0xE8, .lba_mid = 0x03, .device = 0xE0};

INSTANTIATE_TEST_SUITE_P(
    Senses, SatOutcome,
    ::testing::Values(
        OutcomeCase{"RecoveredSuccess", check(success_sense(0x50)), 0x50, 0x00},
        OutcomeCase{"RecoveredSuccessWithoutDsc", check(success_sense(0x40)), 0x40, 0x00},
        OutcomeCase{"DescriptorError", check(descriptor_sense(medium_error, 0x11, 0x04, unc_at_1000)), 0x51, 0x40},
        OutcomeCase{"FixedValid", check(fixed_sense(medium_error, 0x11, 0x04, unc_at_1000)), 0x51, 0x40},
        OutcomeCase{"FixedOldLinux",
                    check(old_linux_fixed_sense(aborted, {.error = 0x04, .status = 0x41, .count = 1, .device = 0xE0})),
                    0x41, 0x04},
        // The error is the drive's byte (IDNF), whatever sense key the kernel chose.
        OutcomeCase{"ErrorByteNotSenseKey",
                    check(descriptor_sense(medium_error, 0x11, 0x00, {.error = 0x10, .status = 0x51})), 0x51, 0x10},
        // A translator that ignores ck_cond: GOOD is a completion without error.
        OutcomeCase{"GoodWithoutRegisters", good(), 0x50, 0x00},
        // A failure without registers names no error, so nothing is repaired on its account.
        OutcomeCase{"FailureWithoutRegisters", check({0x70, 0, aborted, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                    0x51, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SatRegisterFile, LbaRegistersReadBackWhatTheDriveReportedButDeviceKeepsTheSelection) {
    attach({2});
    // The kernel reports the real device's DEV bit (0), not position 2's.
    scripts[1].responses = {check(descriptor_sense(medium_error, 0x11, 0x04, unc_at_1000))};
    // Issued with count 200 and LBA 900, so the 1 and the 0x03E8 read back below can only come
    // from the drive's report. The Device register is the exception: it reads 0xF0 as written, not
    // the reported 0xE0.
    command(0x1F0, 0xF0, 200, 900, 0x40);
    EXPECT_EQ(backend->in8(0x1F2), 1);
    EXPECT_EQ(backend->in8(0x1F3), 0xE8);
    EXPECT_EQ(backend->in8(0x1F4), 0x03);
    EXPECT_EQ(backend->in8(0x1F5), 0x00);
    EXPECT_EQ(backend->in8(0x1F6), 0xF0);
    EXPECT_EQ(status(), 0x51);
}

// ---- transport failures ---------------------------------------------------------------------

struct FailureCase {
    const char* name;
    std::vector<Response> responses;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SatTransportFailure : public SatRegisterFile, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SatTransportFailure, ThePositionReadsAbsentFromThenOn) {
    attach({1, 2});
    Script& s = scripts[0];
    s.responses.assign(GetParam().responses.begin(), GetParam().responses.end());
    command(0x1F0, 0xE0, 1, 0, 0x40);
    // Taken from the script instead of being fixed, since the case with both forms refused needs
    // more than one call.
    const size_t calls = s.calls.size();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(status(), 0xFF);
    EXPECT_EQ(error(), 0xFF);
    EXPECT_EQ(backend->in16(0x1F0), 0xFFFF);

    // Nothing more reaches the device; its neighbour on the channel still answers.
    command(0x1F0, 0xE0, 0, 0, 0xE1);
    command(0x1F0, 0xE0, 0, 0, 0xEC);
    EXPECT_EQ(s.calls.size(), calls);
    EXPECT_EQ(status(), 0xFF);
    command(0x1F0, 0xF0, 0, 0, 0xE1);
    EXPECT_EQ(status(), 0x50);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SatTransportFailure,
    ::testing::Values(FailureCase{"TransportError", {transport_failure()}},
                      FailureCase{"SenseThatIsNoSense", {check({0x00, 0x01, 0x02})}},
                      FailureCase{"BothFormsRefused", {check(invalid_opcode_sense()), check(invalid_opcode_sense())}}),
    [](const auto& info) { return std::string(info.param.name); });

// The failure strikes at different moments. IDENTIFY is sent by the Command write, so Status is
// 0xFF at once. WRITE SECTORS first asks for its data with 0x58 and fails only when the 256th word
// sends it.
TEST_F(SatRegisterFile, TransportFailureDuringIdentifyOrWriteLeavesNoDriveStatus) {
    attach({1, 3});
    scripts[0].responses = {transport_failure()};
    command(0x1F0, 0xE0, 0, 0, 0xEC);
    EXPECT_EQ(status(0x1F0), 0xFF);

    scripts[2].responses = {transport_failure()};
    command(0x170, 0xE0, 1, 5, 0x30);
    EXPECT_EQ(status(0x170), 0x58);
    write_words(0x170, 256);
    EXPECT_EQ(status(0x170), 0xFF);
}

// ---- data phases -----------------------------------------------------------------------------

TEST_F(SatRegisterFile, IdentifyIsServedWordByWord) {
    attach({1});
    Bytes data(512);
    // Neighbouring bytes always differ, so swapped halves are caught: the data begins with 3 and
    // 10, which makes the first word 0x0A03.
    for (int i = 0; i < 512; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    scripts[0].responses = {good(data)};
    command(0x1F0, 0xE0, 0, 0, 0xEC);
    ASSERT_EQ(scripts[0].calls.size(), 1u);
    for (int w = 0; w < 256; ++w) {
        // Reading Status between the words must not consume data, and the data request bit (0x08)
        // has to stay set until the last word is taken.
        ASSERT_EQ(status(), 0x58) << "before word " << w;
        ASSERT_EQ(backend->in16(0x1F0), data[2 * w] | data[2 * w + 1] << 8) << "word " << w;
    }
    EXPECT_EQ(status(), 0x50);
    EXPECT_EQ(scripts[0].calls.size(), 1u);
}

TEST_F(SatRegisterFile, IdentifyThatTheDriveAbortsHasNoDataPhase) {
    attach({1});
    scripts[0].responses = {check(descriptor_sense(aborted, 0, 0, {.error = 0x04, .status = 0x51}))};
    command(0x1F0, 0xE0, 0, 0, 0xEC);
    // 0x51 lacks the data request bit, so a host that polls for it does not go on to read 256
    // words.
    EXPECT_EQ(status(), 0x51);
    EXPECT_EQ(error(), 0x04);
}

TEST_F(SatRegisterFile, WriteSectorsIsSentWithTheLastOfItsWords) {
    attach({4});
    Script& s = scripts[3];
    s.responses = {check(old_linux_fixed_sense(aborted, {.error = 0x04, .status = 0x41, .count = 1, .device = 0xF0}))};
    command(0x170, 0xF0, 1, 0x0123456, 0x30);
    EXPECT_EQ(status(0x170), 0x58);
    // One word short of a sector: nothing may be sent yet, and Status must go on asking for data.
    write_words(0x170, 255, 0x1100);
    EXPECT_TRUE(s.calls.empty());
    EXPECT_EQ(status(0x170), 0x58);
    backend->out16(0x170, 0xA55A);
    ASSERT_EQ(s.calls.size(), 1u);
    const Call& call = s.calls[0];
    EXPECT_EQ(call.cdb[14], 0x30);
    EXPECT_EQ(call.cdb[13], 0xF0);
    EXPECT_EQ(call.cdb[6], 1);
    EXPECT_EQ(call.direction, DataDirection::to_device);
    ASSERT_EQ(call.data_out.size(), 512u);
    for (int w = 0; w < 255; ++w) {
        const uint16_t word = static_cast<uint16_t>(0x1100 + w * 0x0101);
        ASSERT_EQ(call.data_out[2 * w], word & 0xFF) << w;
        ASSERT_EQ(call.data_out[2 * w + 1], word >> 8) << w;
    }
    // The last word, 0xA55A, goes out low byte first, like the others.
    EXPECT_EQ(call.data_out[510], 0x5A);
    EXPECT_EQ(call.data_out[511], 0xA5);
    EXPECT_EQ(status(0x170), 0x41);
    EXPECT_EQ(error(0x170), 0x04);
}

// ---- positions -----------------------------------------------------------------------------

TEST_F(SatRegisterFile, EmptyPositionsFloatAndNoCommandReachesAnotherDevice) {
    // One drive on each of the first two channels and none on the third, so an empty position is
    // tried both beside a present drive and on a channel without any.
    attach({1, 4});
    select(0x1F0, 0xF0);  // position 2: empty
    EXPECT_EQ(status(), 0xFF);
    EXPECT_EQ(backend->in16(0x1F0), 0xFFFF);
    command(0x1F0, 0xF0, 0, 0, 0xE1);
    select(0x170, 0xE0);  // position 3: empty
    EXPECT_EQ(status(0x170), 0xFF);
    command(0x170, 0xE0, 0, 0, 0xEC);
    for (uint16_t port = 0x100; port <= 0x107; ++port) EXPECT_EQ(backend->in8(port), 0xFF);
    command(0x100, 0xE0, 0, 0, 0xE1);
    EXPECT_EQ(backend->in8(0x3F6), 0xFF);
    EXPECT_TRUE(scripts[0].calls.empty());
    EXPECT_TRUE(scripts[3].calls.empty());

    select(0x1F0, 0xE0);  // position 1: a drive at rest reads ready
    EXPECT_EQ(status(), 0x50);
    command(0x170, 0xF0, 0, 0, 0xE1);  // position 4
    EXPECT_EQ(scripts[3].calls.size(), 1u);
    EXPECT_EQ(status(0x170), 0x50);
}

TEST_F(SatRegisterFile, OtherCommandsAreAbortedWithoutReachingTheDrive) {
    attach({1});
    // A real ATA command, but not among those passed through in the CDB tests above. The host sees
    // what a drive would give for a command it does not know: ERR with ABRT (0x04).
    command(0x1F0, 0xE0, 1, 0, 0x20);  // READ SECTORS
    EXPECT_TRUE(scripts[0].calls.empty());
    EXPECT_EQ(status(), 0x51);
    EXPECT_EQ(error(), 0x04);
}

}  // namespace
