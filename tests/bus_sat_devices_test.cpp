/*
 * Checks the pass-through back end's start-up: splitting the device list into positions, reading
 * the raw I/O capability from a process status text, and the errors for paths that cannot serve as
 * a drive. Refusals arrive as BackendError, and the tests look for the telling part of its
 * message. The last test depends on the privileges of the running process and skips itself without
 * them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bus/backend.h"
#include "bus/sat_devices.h"

namespace {

using bus::BackendError;
using bus::parse_device_list;

TEST(SatDeviceList, EntriesMapToPositionsInOrder) {
    using List = std::vector<std::string>;
    EXPECT_EQ(parse_device_list("/dev/sda,,/dev/sdb"), (List{"/dev/sda", "", "/dev/sdb"}));
    EXPECT_EQ(parse_device_list(" /dev/sdb "), (List{"/dev/sdb"}));
    EXPECT_EQ(parse_device_list(",,,,,/dev/sdf"), (List{"", "", "", "", "", "/dev/sdf"}));
}

TEST(SatDeviceList, ListsThatCannotBeMeantAreRefusedWithTheReason) {
    struct Case {
        const char* list;
        const char* reason;
    };
    // A list of only blanks and commas counts as empty. The seven-entry list is one more than the
    // six positions.
    const Case cases[] = {
        {"", "SURFSCAN_DEVICES"},
        {" , ,", "SURFSCAN_DEVICES"},
        {"a,b,c,d,e,f,g", "7 entries"},
        {"/dev/sdb,,/dev/sdb", "/dev/sdb twice (positions 1 and 3)"},
    };
    for (const auto& c : cases) {
        try {
            parse_device_list(c.list);
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.list;
        } catch (const BackendError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(SatCapability, RawIoIsBit17OfTheEffectiveSet) {
    EXPECT_TRUE(bus::has_raw_io_capability("\nName:\tx\nCapInh:\t0\nCapPrm:\t0\nCapEff:\t000001ffffffffff\n"));
    EXPECT_TRUE(bus::has_raw_io_capability("\nCapEff:\t0000000000020000\nCapBnd:\t0\n"));
    EXPECT_FALSE(bus::has_raw_io_capability("\nCapPrm:\t0000000000020000\nCapEff:\t0000000000000000\n"));
    // 0xfffdffff has each of its 32 bits set except bit 17 (0x20000), so a test of the wrong bit
    // would answer true.
    EXPECT_FALSE(bus::has_raw_io_capability("\nCapEff:\t00000000fffdffff\n"));
    EXPECT_FALSE(bus::has_raw_io_capability("\nName:\tx\n"));
}

bool process_has_raw_io() {
    std::ifstream file("/proc/self/status");
    std::ostringstream text;
    // The leading newline gives the first line the same start as the others, as in the texts
    // above.
    text << '\n' << file.rdbuf();
    return bus::has_raw_io_capability(text.str());
}

// Paths that are no drive: nothing here opens a disk.
TEST(SatOpen, APathThatIsNoDeviceIsFatalAndNamed) {
    if (!process_has_raw_io()) GTEST_SKIP() << "the privilege check comes first";
    const std::string file = ::testing::TempDir() + "surfscan_not_a_device";
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before open_sat sees it.
    std::ofstream(file) << "x";
    const struct {
        std::string list;
        std::string message;
    } cases[] = {
        {",/nonexistent/surfscan-disk", "cannot open /nonexistent/surfscan-disk (position 2): No such file or directory; check SURFSCAN_DEVICES"},
        {file, file + " (position 1) is not a device"},
    };
    for (const auto& c : cases) {
        try {
            bus::open_sat(c.list);
            ADD_FAILURE() << "opened: " << c.list;
        } catch (const BackendError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    std::remove(file.c_str());
}

}  // namespace
