// The emulated ATA device, driven only through its ports.

#include <gtest/gtest.h>

#include "emu/emulated_bus.h"
#include "emu_host.h"
#include "platform/port_bus.h"

namespace {

using namespace emu_test;
using emu::Defect;
using emu::DriveConfig;
using emu::DriveSet;
using emu::EmulatedBus;
using emu::Fault;
using emu::FaultKind;

// Single bits of the Error register. The tests compare the whole register, so an extra bit would
// fail them too.
constexpr uint8_t UNC = 0x40, MED = 0x01, ABRT = 0x04, IDNF = 0x10;

// A healthy drive. The fields not set here keep their defaults, and the tests lean on them: one
// busy Status read per command, DSC set, no defects and no faults.
DriveConfig drive(int position, uint32_t sectors = 100000) {
    DriveConfig d{};
    d.position = position;
    d.model = "TEST DRIVE";
    d.serial = "T0001";
    d.firmware = "1.0";
    d.sectors = sectors;
    return d;
}

// ---- Status through the phases of each command ----

TEST(EmuStatus, EachCommandPassesThroughBusyToItsOutcome) {
    EmulatedBus bus(DriveSet{{drive(1)}});
    Host h{bus, 1};
    EXPECT_EQ(h.status(), READY) << "a drive at rest is ready";

    h.select_device();
    h.out(7, 0xE1);  // IDLE IMMEDIATE
    EXPECT_EQ(h.status(), BSY | READY);
    EXPECT_EQ(h.status(), READY);

    h.out(7, 0xEC);  // IDENTIFY DEVICE
    EXPECT_EQ(h.status(), BSY | READY);
    EXPECT_EQ(h.status(), READY | DRQ);
    // Stops one word short of the 256 in a sector, to show that the data request lasts until the
    // last word.
    for (int i = 0; i < 255; ++i) bus.in16(0x1F0);
    EXPECT_EQ(h.status(), READY | DRQ) << "one word still to read";
    bus.in16(0x1F0);
    EXPECT_EQ(h.status(), READY) << "ready right after the last word";

    h.issue(0x30, 10);  // WRITE SECTORS
    EXPECT_EQ(h.status(), BSY | READY);
    EXPECT_EQ(h.status(), READY | DRQ);
    for (int i = 0; i < 255; ++i) bus.out16(0x1F0, 0);
    EXPECT_EQ(h.status(), READY | DRQ);
    bus.out16(0x1F0, 0);
    // Unlike IDENTIFY, a write is not finished with its last word: the drive goes busy again and
    // only then reports the outcome.
    EXPECT_EQ(h.status(), BSY | READY);
    EXPECT_EQ(h.status(), READY);

    h.issue(0x40, 10, 200);  // READ VERIFY SECTORS
    EXPECT_EQ(h.status(), BSY | READY);
    EXPECT_EQ(h.status(), READY);
}

TEST(EmuStatus, UnknownCommandsAreAborted) {
    EmulatedBus bus(DriveSet{{drive(1)}});
    Host h{bus, 1};
    // Some of these are real ATA commands, such as 0x20, READ SECTORS. The emulated drive refuses
    // them like any unknown code.
    for (uint8_t code : {0x00, 0x20, 0x41, 0xC8, 0xEF, 0x08}) {
        h.select_device();
        h.out(7, code);
        EXPECT_EQ(h.settle(), READY | ERR) << "command " << int(code);
        EXPECT_EQ(h.error(), ABRT) << "command " << int(code);
    }
}

TEST(EmuStatus, WithoutDscTheReadyValuesLackBit4) {
    DriveConfig d = drive(1);
    // DSC is bit 4 (0x10), so the ready value drops from 0x50 to 0x40, also when combined with
    // BSY, DRQ or ERR.
    d.dsc = false;
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    EXPECT_EQ(h.status(), DRDY);
    h.select_device();
    h.out(7, 0xEC);
    EXPECT_EQ(h.status(), BSY | DRDY);
    EXPECT_EQ(h.status(), DRDY | DRQ);
    for (int i = 0; i < 256; ++i) bus.in16(0x1F0);
    EXPECT_EQ(h.status(), DRDY);
    h.out(7, 0x99);
    EXPECT_EQ(h.settle(), DRDY | ERR);
}

class EmuBusyReads : public ::testing::TestWithParam<unsigned> {};

TEST_P(EmuBusyReads, BusyLastsExactlyTheConfiguredStatusReads) {
    DriveConfig d = drive(1);
    d.busy_reads = GetParam();
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    h.issue(0x40, 0, 1);
    // With a parameter of 0 the loop does not run, and the very first Status read must already
    // show the outcome.
    for (unsigned i = 0; i < GetParam(); ++i) {
        // Error and task-file reads in between do not count.
        h.error();
        h.reg(3);
        EXPECT_EQ(h.status(), BSY | READY) << "read " << i;
    }
    EXPECT_EQ(h.status(), READY);
}

// 70000 is more than 16 bits can hold, so a busy counter of that width would end too early.
INSTANTIATE_TEST_SUITE_P(Counts, EmuBusyReads, ::testing::Values(0u, 1u, 3u, 70000u));

TEST(EmuStatus, ErrorReadsNeverChangeState) {
    DriveConfig d = drive(1);
    d.defects = {Defect{500, 1, UNC}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    ASSERT_EQ(h.verify(500), READY | ERR);
    // Repeated reads must neither clear the Error register nor, as the Status check after the loop
    // shows, the ERR bit.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(h.error(), UNC);
    EXPECT_EQ(h.status(), READY | ERR);
}

TEST(EmuStatus, ErrorRegisterKeepsItsValueAfterACleanCommand) {
    // Its content is defined only with ERR set; a host must not look at it after 0x50.
    DriveConfig d = drive(1);
    d.defects = {Defect{500, 1, UNC}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    EXPECT_EQ(h.error(), 0x01) << "diagnostic code after power-on";
    ASSERT_EQ(h.verify(500), READY | ERR);
    ASSERT_EQ(h.verify(501), READY);
    // The value left by sector 500 is still there although the command for 501 ended without
    // error.
    EXPECT_EQ(h.error(), UNC);
}

// ---- Writes while busy or in a data phase ----

TEST(EmuStrictness, TaskFileWritesWhileBusyAreIgnored) {
    DriveConfig d = drive(1);
    // Keeps the first command busy well past the single Status read made before the second one is
    // issued.
    d.busy_reads = 5;
    d.defects = {Defect{700, 1, MED}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    h.issue(0x40, 700, 1);
    EXPECT_EQ(h.status(), BSY | READY);
    h.issue(0x40, 10, 1);  // ignored: the drive is busy
    EXPECT_EQ(h.settle(), READY | ERR);
    EXPECT_EQ(h.error(), MED);
    // Sector 700, not 10: the ignored writes changed neither the running command nor the registers
    // that report its address.
    EXPECT_EQ(h.lba_registers(), 700u);
    ASSERT_EQ(bus.commands().size(), 1u);
    EXPECT_EQ(bus.commands()[0].lba, 700u);
}

TEST(EmuStrictness, TaskFileAndCommandWritesDuringDataRequestAreIgnored) {
    EmulatedBus bus(DriveSet{{drive(1)}});
    Host h{bus, 1};
    h.select_device();
    h.out(7, 0xEC);
    ASSERT_EQ(h.settle(), READY | DRQ);
    // Both writes fall into the data phase of IDENTIFY. Had the Command write been taken, IDLE
    // IMMEDIATE would have replaced the transfer and left a second record.
    h.out(3, 0x55);
    h.out(7, 0xE1);
    EXPECT_EQ(h.status(), READY | DRQ);
    EXPECT_NE(h.reg(3), 0x55);
    EXPECT_EQ(bus.commands().size(), 1u);
    uint16_t word0 = bus.in16(0x1F0);
    EXPECT_EQ(word0, 0x0040) << "the IDENTIFY data is still delivered from its first word";
}

TEST(EmuStrictness, DataWordsOutsideADataPhaseAreIgnored) {
    DriveConfig d = drive(1);
    d.defects = {Defect{5, 1, UNC}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    // A whole sector of words, as much as a WRITE SECTORS would need, but with no command waiting
    // for it.
    for (int i = 0; i < 256; ++i) bus.out16(0x1F0, 0);
    EXPECT_TRUE(bus.writes().empty());
    EXPECT_TRUE(bus.sector_bad(1, 5));
    EXPECT_EQ(h.status(), READY);
}

// ---- Channel positions and absent devices ----

TEST(EmuChannels, PositionsMapToBasePortsAndDeviceBit) {
    DriveSet set;
    for (int p = 1; p <= 6; ++p) {
        // Each drive gets its own capacity, so the answer shows which one was reached: position 3
        // must report 3000 in word 60, the low half of the sector count.
        DriveConfig d = drive(p, 1000 * p);
        set.drives.push_back(d);
    }
    EmulatedBus bus(set);
    for (int p = 1; p <= 6; ++p) {
        Host h{bus, p};
        auto words = h.identify();
        EXPECT_EQ(words[60], 1000 * p) << "position " << p;
    }
}

TEST(EmuChannels, AChannelWithoutDrivesFloats) {
    EmulatedBus bus(DriveSet{{drive(1)}});
    for (uint16_t base : {0x170, 0x100}) {
        for (int r = 0; r < 8; ++r) EXPECT_EQ(bus.in8(base + r), 0xFF) << base << "+" << r;
        EXPECT_EQ(bus.in16(base), 0xFFFF);
        // Selecting a device and sending IDENTIFY changes nothing on a channel without drives:
        // Status still floats, and no command is recorded.
        bus.out8(base + 6, 0xE0);
        bus.out8(base + 7, 0xEC);
        EXPECT_EQ(bus.in8(base + 7), 0xFF);
    }
    EXPECT_EQ(bus.in8(0x1F8), 0xFF) << "ports outside the task files float too";
    EXPECT_EQ(bus.in8(0x3F6), 0xFF);
    EXPECT_TRUE(bus.commands().empty());
}

TEST(EmuChannels, AnAbsentDeviceBesideAPresentOneReadsZeroAndIgnoresCommands) {
    for (int present : {1, 2}) {
        int absent = present == 1 ? 2 : 1;
        EmulatedBus bus(DriveSet{{drive(present)}});
        Host gone{bus, absent};
        gone.select_device();
        // Starts at 1 because register 0 is the data port, which is read as a word below. Zeros
        // instead of 0xFF tell a missing device from an empty channel.
        for (int r = 1; r < 8; ++r) EXPECT_EQ(gone.reg(r), 0x00) << "register " << r;
        EXPECT_EQ(bus.in16(0x1F0), 0x0000);
        gone.out(7, 0xEC);
        EXPECT_EQ(gone.status(), 0x00);
        EXPECT_TRUE(bus.commands().empty());

        Host there{bus, present};
        there.select_device();
        EXPECT_EQ(there.status(), READY) << "the present device is untouched";
    }
}

TEST(EmuChannels, TheOtherDeviceLatchesTheTaskFileButRunsNoCommand) {
    DriveConfig master = drive(1), slave = drive(2);
    // Only device 1 has the defect. If device 0 ran the command as well, it would end ready and
    // without error, so its registers are examined next to its status.
    slave.defects = {Defect{300, 1, UNC}};
    EmulatedBus bus(DriveSet{{master, slave}});
    Host m{bus, 1}, s{bus, 2};
    ASSERT_EQ(s.verify(300), READY | ERR);
    m.select_device();
    EXPECT_EQ(m.status(), READY) << "device 0 did not run device 1's command";
    EXPECT_EQ(m.lba_registers(), 300u) << "but it latched the same task-file writes";
    s.select_device();
    EXPECT_EQ(s.status(), READY | ERR);
}

// ---- READ VERIFY SECTORS ----

TEST(EmuVerify, StopsAtTheFirstDefectWithItsAddressAndError) {
    DriveConfig d = drive(1);
    // Both defects lie within 1000..1199, and their error values differ, so the result shows which
    // one ended the command.
    d.defects = {Defect{1050, 3, MED}, Defect{1100, 1, UNC}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    EXPECT_EQ(h.verify(1000, 200), READY | ERR);
    EXPECT_EQ(h.error(), MED);
    EXPECT_EQ(h.lba_registers(), 1050u);
    EXPECT_EQ(h.reg(6) & 0xF0, 0xE0) << "the select bits stay";

    // Goes on right behind the three bad sectors 1050..1052, so the next stop must be 1100.
    EXPECT_EQ(h.verify(1053, 200), READY | ERR);
    EXPECT_EQ(h.error(), UNC);
    EXPECT_EQ(h.lba_registers(), 1100u);

    EXPECT_EQ(h.verify(1101, 200), READY);
    EXPECT_EQ(h.verify(850, 200), READY) << "850..1049 is clean";
}

TEST(EmuVerify, LookupsInAnyOrderAndAfterRepairsFindTheRightDefect) {
    DriveConfig d = drive(1);
    // Listed out of address order on purpose: the first defect in a range is the lowest address,
    // not the first in the list.
    d.defects = {Defect{300, 1, 0x10}, Defect{100, 2, 0x01}, Defect{200, 1, 0x40}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    // Returns the first bad sector among the 255 from lba on, or 0 when they are clean. Sector 0
    // has no defect here, so 0 is unambiguous.
    auto first_bad_from = [&](uint32_t lba) {
        return h.verify(lba, 255) == (READY | ERR) ? h.lba_registers() : 0u;
    };
    EXPECT_EQ(first_bad_from(250), 300u);
    EXPECT_EQ(first_bad_from(0), 100u);
    EXPECT_EQ(first_bad_from(101), 101u);
    EXPECT_EQ(first_bad_from(102), 200u);
    // Repairs only the first of two adjacent bad sectors, so the defect must shrink to 101 and not
    // vanish.
    EXPECT_EQ(h.write(100), READY);
    EXPECT_EQ(first_bad_from(0), 101u);
    EXPECT_EQ(h.write(101), READY);
    EXPECT_EQ(first_bad_from(0), 200u);
    EXPECT_EQ(h.write(300), READY);
    // Covers 201..455, where 300 was the only defect until it was written.
    EXPECT_EQ(first_bad_from(201), 0u);
    EXPECT_EQ(first_bad_from(150), 200u);
}

TEST(EmuVerify, TheHighLbaBitsComeBackInTheDeviceRegister) {
    DriveConfig d = drive(2, emu::max_lba28_sectors);
    d.defects = {Defect{180150001, 1, UNC}};  // 0x0ABCDEF1
    EmulatedBus bus(DriveSet{{drive(1), d}});
    Host h{bus, 2};
    // The defect is the last of the 200 sectors, so the range must reach its end in addresses that
    // need all 28 bits.
    EXPECT_EQ(h.verify(180150001 - 199, 200), READY | ERR);
    EXPECT_EQ(h.reg(3), 0xF1);
    EXPECT_EQ(h.reg(4), 0xDE);
    EXPECT_EQ(h.reg(5), 0xBC);
    // Select bits 0xF0 for device 1, with address bits 27:24 (0xA) in the low half.
    EXPECT_EQ(h.reg(6), 0xFA);
}

TEST(EmuVerify, ACountOfZeroMeans256Sectors) {
    DriveConfig d = drive(1);
    d.defects = {Defect{2255, 1, UNC}, Defect{3256, 1, UNC}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    EXPECT_EQ(h.verify(2000, 0), READY | ERR) << "sector 2000 + 255 is inside";
    EXPECT_EQ(h.lba_registers(), 2255u);
    EXPECT_EQ(h.verify(3000, 0), READY) << "sector 3000 + 256 is outside";
    EXPECT_EQ(bus.commands().back().count, 0) << "the record keeps the count as written";
}

TEST(EmuVerify, ARangePastTheCapacityEndsWithIdnfAtTheFirstSectorBeyond) {
    EmulatedBus bus(DriveSet{{drive(1, 1000)}});
    Host h{bus, 1};
    // 800..999 ends on the last sector of the drive. Starting one later reaches sector 1000, which
    // does not exist.
    EXPECT_EQ(h.verify(800, 200), READY);
    EXPECT_EQ(h.verify(801, 200), READY | ERR);
    EXPECT_EQ(h.error(), IDNF);
    EXPECT_EQ(h.lba_registers(), 1000u);
    EXPECT_EQ(h.verify(5000, 1), READY | ERR);
    EXPECT_EQ(h.error(), IDNF);
    EXPECT_EQ(h.lba_registers(), 5000u);
}

TEST(EmuVerify, ADefectBeforeTheCapacityEndWinsOverIdnf) {
    DriveConfig d = drive(1, 1000);
    d.defects = {Defect{990, 1, 0x41}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    // The range 900..1099 meets the defect at 990 before the end of the drive at 1000, and the
    // lower address decides.
    EXPECT_EQ(h.verify(900, 200), READY | ERR);
    EXPECT_EQ(h.error(), 0x41) << "a raw value is reported as it is";
    EXPECT_EQ(h.lba_registers(), 990u);
}

TEST(EmuVerify, ChsAddressingReachesTheSameSector) {
    DriveConfig d = drive(1);  // 16 heads, 63 sectors a track
    // Sectors of a track count from 1, hence the 7 - 1: (5 * 16 + 3) * 63 + 6 = 5235.
    uint32_t sector = (5 * 16 + 3) * 63 + (7 - 1);  // C 5, H 3, S 7
    d.defects = {Defect{sector, 1, UNC}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    h.out(2, 1);
    h.out(3, 7);
    h.out(4, 5);
    h.out(5, 0);
    // 0xA0 leaves bit 6 clear, which selects CHS. Registers 3 to 5 then hold the sector and the
    // two cylinder bytes, and the failing address comes back in the same form.
    h.out(6, 0xA0 | 3);  // CHS mode, head 3
    h.out(7, 0x40);
    EXPECT_EQ(h.settle(), READY | ERR);
    EXPECT_EQ(h.error(), UNC);
    EXPECT_EQ(h.reg(3), 7);
    EXPECT_EQ(h.reg(4), 5);
    EXPECT_EQ(h.reg(6), 0xA3);
}

// ---- WRITE SECTORS and repair ----

TEST(EmuWrite, ARepairableSectorVerifiesCleanlyOnceWritten) {
    DriveConfig d = drive(1);
    // Three bad sectors, 400..402. Writing the middle one splits the defect, and both remaining
    // ends must stay bad.
    d.defects = {Defect{400, 3, UNC}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    ASSERT_EQ(h.verify(401), READY | ERR);
    EXPECT_EQ(h.write(401), READY);
    EXPECT_EQ(h.verify(401), READY);
    EXPECT_FALSE(bus.sector_bad(1, 401));
    EXPECT_TRUE(bus.sector_bad(1, 400)) << "its neighbours stay bad";
    EXPECT_TRUE(bus.sector_bad(1, 402));
    EXPECT_EQ(h.verify(400, 3), READY | ERR);
    EXPECT_EQ(h.lba_registers(), 400u);
    ASSERT_EQ(bus.writes().size(), 1u);
    EXPECT_EQ(bus.writes()[0].position, 1);
    EXPECT_EQ(bus.writes()[0].lba, 401u);
    EXPECT_TRUE(bus.writes()[0].all_zero);
}

TEST(EmuWrite, AnUnrepairableSectorFailsTheWriteAndKeepsFailing) {
    DriveConfig d = drive(1);
    // The last field makes the sector unrepairable: a write to it fails instead of clearing the
    // defect.
    d.defects = {Defect{400, 1, UNC, false}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    EXPECT_EQ(h.write(400), READY | ERR);
    EXPECT_EQ(h.error(), UNC);
    EXPECT_EQ(h.lba_registers(), 400u);
    EXPECT_EQ(h.verify(400), READY | ERR);
    EXPECT_TRUE(bus.sector_bad(1, 400));
    ASSERT_EQ(bus.writes().size(), 1u) << "the data still reached the drive";
}

TEST(EmuWrite, TheRecordTellsZeroDataFromOtherData) {
    EmulatedBus bus(DriveSet{{drive(1)}});
    Host h{bus, 1};
    EXPECT_EQ(h.write(7, 0x0000), READY);
    // The word is non-zero only in its high byte, so a check of the low bytes alone would take the
    // data for zeros.
    EXPECT_EQ(h.write(8, 0x0100), READY);
    ASSERT_EQ(bus.writes().size(), 2u);
    EXPECT_TRUE(bus.writes()[0].all_zero);
    EXPECT_FALSE(bus.writes()[1].all_zero);
}

TEST(EmuWrite, AWritePastTheCapacityIsRefusedWithoutDataPhase) {
    EmulatedBus bus(DriveSet{{drive(1, 1000)}});
    Host h{bus, 1};
    // With 1000 sectors the last address is 999, so 1000 is the first one refused.
    EXPECT_EQ(h.write(1000), READY | ERR);
    EXPECT_EQ(h.error(), IDNF);
    EXPECT_TRUE(bus.writes().empty());
}

// ---- Faults ----

TEST(EmuFaults, HangLeavesBusySetForEverOnceACommandReachesTheSector) {
    DriveConfig d = drive(1);
    d.defects = {Defect{4000, 1, UNC}};
    d.faults = {Fault{FaultKind::Hang, 4100}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    // 3950..4149 holds both the defect at 4000 and the hang at 4100. The command ends at the lower
    // address and never gets to the hang.
    EXPECT_EQ(h.verify(3950, 200), READY | ERR) << "stopped at the defect before the hang";
    EXPECT_EQ(h.verify(4001, 99), READY) << "4001..4099 does not reach it";
    // One sector more than the command before, so the last one is 4100.
    h.issue(0x40, 4001, 100);
    for (int i = 0; i < 200000; ++i) ASSERT_EQ(h.status(), BSY | READY) << "read " << i;
    h.issue(0xE1);
    EXPECT_EQ(h.status(), BSY | READY) << "no further command is taken";
    // The IDLE IMMEDIATE left no record, so the last entry is still the hanging command, with the
    // busy status it never left.
    EXPECT_EQ(bus.commands().back().status, BSY | READY);
}

TEST(EmuFaults, HangOnAWriteComesBeforeTheDataPhase) {
    DriveConfig d = drive(1);
    d.faults = {Fault{FaultKind::Hang, 60}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    // Issued without sending data, because the drive must hang before it asks for any.
    // settle(1000) comes back although BSY stays set.
    h.issue(0x30, 60, 1);
    EXPECT_EQ(h.settle(1000), BSY | READY);
}

TEST(EmuFaults, DeviceFaultEndsWithDfSoNoReadyValueMatches) {
    for (bool dsc : {true, false}) {
        DriveConfig d = drive(1);
        d.dsc = dsc;
        d.faults = {Fault{FaultKind::DeviceFault, 900}};
        EmulatedBus bus(DriveSet{{d}});
        Host h{bus, 1};
        // 0x71 is DRDY, DF (0x20), DSC and ERR together; without DSC it is 0x61. Neither equals a
        // value the host takes for ready.
        uint8_t expected = dsc ? 0x71 : 0x61;
        EXPECT_EQ(h.verify(800, 200), expected);
        EXPECT_EQ(h.error(), ABRT);
        EXPECT_EQ(h.write(900), expected);
        // The faulting write ended before its data phase, so no sector was recorded.
        EXPECT_TRUE(bus.writes().empty());
        EXPECT_EQ(h.verify(901, 10), dsc ? READY : DRDY) << "only commands reaching the sector fault";
    }
}

TEST(EmuFaults, RefusedWriteEndsAtOnceWithAbortAndNoDataRequest) {
    DriveConfig d = drive(1);
    d.busy_reads = 2;
    d.defects = {Defect{77, 1, UNC}};
    d.faults = {Fault{FaultKind::RefuseWrite, 77}};
    EmulatedBus bus(DriveSet{{d}});
    Host h{bus, 1};
    // Uses issue() and single Status reads, so that a DRQ between busy and the outcome could not
    // be missed.
    h.issue(0x30, 77, 1);
    EXPECT_EQ(h.status(), BSY | READY);
    EXPECT_EQ(h.status(), BSY | READY);
    EXPECT_EQ(h.status(), READY | ERR) << "no DRQ at any point";
    EXPECT_EQ(h.error(), ABRT);
    // A host that sends the sector regardless has no effect: the words find no data phase, and the
    // defect stays.
    for (int i = 0; i < 256; ++i) bus.out16(0x1F0, 0);
    EXPECT_TRUE(bus.writes().empty());
    EXPECT_TRUE(bus.sector_bad(1, 77));
    EXPECT_EQ(h.verify(77), READY | ERR) << "a refused sector still verifies as bad";
    EXPECT_EQ(h.write(78), READY) << "the sector next to it takes writes";
}

TEST(EmuFaults, AVanishedDriveTakesItsWholeChannelAway) {
    DriveConfig d = drive(1);
    // The 3 is the number of commands the drive still completes; the fourth makes it vanish.
    d.faults = {Fault{FaultKind::Vanish, 0, 3}};
    EmulatedBus bus(DriveSet{{d, drive(2), drive(3)}});
    Host h{bus, 1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.verify(i), READY) << "command " << i;
    h.issue(0x40, 3);
    // All ones on each register, as on a channel that never had a drive, and the healthy drive at
    // position 2 becomes unreachable with it.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(h.reg(r), 0xFF);
    Host neighbour{bus, 2};
    neighbour.select_device();
    EXPECT_EQ(neighbour.status(), 0xFF);
    // The command that made the drive vanish is not recorded.
    EXPECT_EQ(bus.commands().size(), 3u);
    Host other_channel{bus, 3};
    EXPECT_EQ(other_channel.verify(0), READY);
}

// ---- The record ----

TEST(EmuRecord, EachCommandIsStoredWithItsOutcome) {
    DriveConfig d = drive(2);
    d.defects = {Defect{4567, 1, UNC}};
    EmulatedBus bus(DriveSet{{drive(1), d}});
    Host h{bus, 2};
    h.identify();
    h.verify(d.defects[0].lba, 1);
    h.verify(10, 200);
    h.write(d.defects[0].lba);
    // An unknown command must be recorded as well, with its abort.
    h.issue(0x91);
    h.settle();
    const auto& c = bus.commands();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].command, 0xEC);
    EXPECT_EQ(c[0].status, READY) << "IDENTIFY ends when its data has been read";
    EXPECT_EQ(c[1].position, 2);
    EXPECT_EQ(c[1].command, 0x40);
    EXPECT_EQ(c[1].lba, d.defects[0].lba);
    EXPECT_EQ(c[1].count, 1);
    EXPECT_EQ(c[1].status, READY | ERR);
    EXPECT_EQ(c[1].error, UNC);
    EXPECT_EQ(c[2].count, 200);
    EXPECT_EQ(c[2].status, READY);
    EXPECT_EQ(c[3].command, 0x30);
    EXPECT_EQ(c[3].status, READY);
    EXPECT_EQ(c[4].command, 0x91);
    EXPECT_EQ(c[4].error, ABRT);

    bus.clear_record();
    EXPECT_TRUE(bus.commands().empty());
    EXPECT_TRUE(bus.writes().empty());
    // Recording off affects only the lists. The two commands after it are still issued to the
    // drive as usual.
    bus.set_recording(false);
    h.verify(1);
    h.write(1);
    EXPECT_TRUE(bus.commands().empty());
    EXPECT_TRUE(bus.writes().empty());
}

TEST(EmuRecord, ACommandOpenDuringClearDoesNotTouchLaterRecords) {
    EmulatedBus bus(DriveSet{{drive(1), drive(3)}});
    Host a{bus, 1}, b{bus, 3};
    a.select_device();
    a.out(7, 0xEC);
    // IDENTIFY now waits in its data phase, with its record still open because the outcome is
    // stored only when the data has been read.
    a.settle();
    bus.clear_record();
    b.verify(5);
    for (int i = 0; i < 256; ++i) bus.in16(0x1F0);  // IDENTIFY of position 1 ends now
    ASSERT_EQ(bus.commands().size(), 1u);
    // The late end of IDENTIFY must not fall on the entry that took its place at index 0.
    EXPECT_EQ(bus.commands()[0].position, 3);
    EXPECT_EQ(bus.commands()[0].command, 0x40);
}

// ---- Pacing ----

TEST(EmuPacing, APacedVerifyStaysBusyUntilItsMediaTimeHasPassed) {
    DriveConfig slow = drive(1);
    slow.media_mb_s = 0.0000512;  // 51.2 bytes a second: one sector takes 10 s
    DriveConfig fast = drive(3);
    // 200 sectors are 102400 bytes, about a microsecond at this rate.
    fast.media_mb_s = 100000;
    EmulatedBus bus(DriveSet{{slow, fast}});
    Host s{bus, 1}, f{bus, 3};
    EXPECT_EQ(s.verify(0), READY) << "pacing is off until enabled";

    bus.set_pacing(true);
    s.issue(0x40, 0, 1);
    // A thousand reads take far less than the 10 seconds of the sector, so BSY must not clear
    // after a number of reads, as it does without pacing.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(s.status(), BSY | READY) << "read " << i;
    EXPECT_EQ(f.verify(0, 200), READY) << "a fast drive finishes within a few reads";
}

// ---- The port bus as the protocol reaches it ----

TEST(EmuPortBus, InstalledAsTheBackendItAnswersThePortFunctions) {
    EmulatedBus bus(DriveSet{{drive(1)}});
    // The backend is global and only pointed to, so it must be taken out again before bus leaves
    // the scope. The checks here are EXPECT and not ASSERT, so a failed one cannot skip that.
    platform::install_port_backend(&bus);
    port_out8(0x1F6, 0xE0);
    port_out8(0x1F7, 0xEC);
    uint8_t s = port_in8(0x1F7);
    while (s & BSY) s = port_in8(0x1F7);
    EXPECT_EQ(s, READY | DRQ);
    EXPECT_EQ(port_in16(0x1F0), 0x0040);
    // The second channel has no drive, so its Status floats through the port functions too.
    EXPECT_EQ(port_in8(0x177), 0xFF);
    platform::install_port_backend(nullptr);
}

}  // namespace
