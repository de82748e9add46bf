// The ATA protocol, unchanged, on the SAT register file: what a scan does to a drive behind a
// scripted pass-through device.
#include <gtest/gtest.h>

#include "ata/protocol.h"
#include "bus/sat_backend.h"
#include "platform/port_bus.h"
#include "sat_script.h"

namespace {

using namespace sat_script;

class ProtocolOverSat : public ::testing::Test {
protected:
    void SetUp() override {
        ata::reset_protocol_state();
        std::array<std::unique_ptr<bus::SatTransport>, bus::position_count> transports;
        transports[1] = std::make_unique<ScriptedTransport>(drive);  // position 2: 0x1F0, device 1
        backend = std::make_unique<bus::SatBackend>(std::move(transports));
        platform::install_port_backend(backend.get());
    }
    void TearDown() override {
        platform::install_port_backend(nullptr);
        ata::reset_protocol_state();
        ata::set_wait_limit(std::chrono::milliseconds(30000));
    }

    // IDLE IMMEDIATE answered as QEMU's AHCI does (DSC clear), IDENTIFY with a model name.
    void identify_position_2() {
        Bytes identify(512, 0);
        identify[54] = 'E';  // word 27, high byte first in the text
        identify[55] = 'Q';
        drive.responses = {check(success_sense(0x40)), good(identify)};
        ata::start(0x1F0, 0xF0);
        ASSERT_EQ(ata::getideinfo(0x1F0, ata::dinfo, 0xF0), 0);
    }

    Script drive;
    std::unique_ptr<bus::SatBackend> backend;
};

TEST_F(ProtocolOverSat, ProbeVerifyRepairAndVerifyAgain) {
    identify_position_2();
    EXPECT_EQ(static_cast<uint16_t>(ata::dinfo[27]), 0x5145);
    EXPECT_EQ(ata::Hard1, 0x1F0);
    ASSERT_EQ(drive.calls.size(), 2u);
    EXPECT_EQ(drive.calls[0].cdb[14], 0xE1);
    EXPECT_EQ(drive.calls[0].cdb[13], 0xF0);
    EXPECT_EQ(drive.calls[1].cdb[14], 0xEC);

    // A block fails with UNC at LBA 1000; the Error register names it.
    const AtaRegisters unc{.error = 0x40, .status = 0x51, .count = 1, .lba_low = 0xE8, .lba_mid = 0x03, .device = 0xE0};
    drive.responses = {check(fixed_sense(medium_error, 0x11, 0x04, unc))};
    ata::split_lba(1000);
    EXPECT_EQ(ata::verify_sectors(200), 0x51);
    EXPECT_EQ(ata::error_test(), 6);  // UNC

    // The repair: one sector of zeros to LBA 1000, then the verification of it.
    drive.responses = {check(success_sense(0x50)), check(success_sense(0x50))};
    ata::write_sector();
    EXPECT_EQ(ata::verify_after_write(1), 0x50);
    ASSERT_EQ(drive.calls.size(), 5u);
    const Call& write = drive.calls[3];
    EXPECT_EQ(write.cdb, (Bytes{0x85, 5 << 1, 0x26, 0, 0, 0, 1, 0, 0xE8, 0, 0x03, 0, 0x00, 0xF0, 0x30, 0}));
    EXPECT_EQ(write.data_out, Bytes(512, 0));
    EXPECT_EQ(drive.calls[4].cdb[14], 0x40);
    EXPECT_EQ(drive.calls[4].cdb[6], 1);
    EXPECT_FALSE(ata::drive_stopped());
}

TEST_F(ProtocolOverSat, AFailedTransportEndsInATimedOutWaitNotInAStatus) {
    identify_position_2();
    ata::set_wait_limit(std::chrono::milliseconds(20));
    drive.responses = {transport_failure()};
    ata::split_lba(0);
    EXPECT_EQ(ata::verify_sectors(200), 0);
    EXPECT_TRUE(ata::drive_stopped());
    const size_t calls = drive.calls.size();
    ata::write_sector();
    EXPECT_EQ(drive.calls.size(), calls);

    // The position no longer answers a probe either.
    ata::clear_drive_stopped();
    ata::start(0x1F0, 0xF0);
    EXPECT_EQ(ata::getideinfo(0x1F0, ata::dinfo, 0xF0), 1);
    EXPECT_EQ(drive.calls.size(), calls);
}

TEST_F(ProtocolOverSat, EmptyPositionsDoNotAnswerTheProbe) {
    for (auto [base, select] : {std::pair{0x1F0, 0xE0}, {0x170, 0xE0}, {0x170, 0xF0}, {0x100, 0xE0}, {0x100, 0xF0}}) {
        ata::start(static_cast<int16_t>(base), static_cast<int16_t>(select));
        EXPECT_EQ(ata::getideinfo(static_cast<int16_t>(base), ata::dinfo, static_cast<int16_t>(select)), 1)
            << std::hex << base << " " << select;
    }
    EXPECT_TRUE(drive.calls.empty());
}

}  // namespace
