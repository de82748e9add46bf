// Every emulated fault at every stage of a run: the program gets back to the menu and ends by
// Esc there, no status wait outlasts its bound, a drive that stopped answering is named on
// row 2 and gets no further command within the scan, and the repair rule holds throughout.
#include <gtest/gtest.h>

#include "run_watch.h"
#include "scan_run.h"

namespace {

namespace keys = platform::keys;
using testing_support::defect;
using testing_support::one_drive;
using testing_support::ScanRun;
using testing_support::ScanSeen;
using testing_support::WatchedFrontend;
using testing_support::WatchedPorts;

constexpr auto kWaitLimit = std::chrono::milliseconds(50);

enum class Outcome { NoDrive, NoScan, Stopped, Completed };

struct StageCase {
    const char* stage;
    std::string fault;  // drive-set lines
    Outcome outcome;
};

std::string fault(const std::string& kind, const std::string& where) {
    return "[[drive.fault]]\nkind = \"" + kind + "\"\n" + where + "\n";
}
std::string vanish_after(int commands) { return fault("vanish", "after_commands = " + std::to_string(commands)); }

// Commands on the drive of 1,000 sectors with an unrepairable UNC sector at LBA 5: 0 and 1
// probe (IDLE, IDENTIFY), 2 and 3 choose it, 4 verifies the first block (it fails at 5), 5 to 9
// verify sectors 0 to 4, 10 verifies sector 5, 11 writes it, 12 verifies it again.
const StageCase kCases[] = {
    {"probe IDLE", vanish_after(0), Outcome::NoDrive},
    {"probe IDENTIFY", vanish_after(1), Outcome::NoDrive},
    {"IDLE on Enter", vanish_after(2), Outcome::NoScan},
    {"IDENTIFY on Enter", vanish_after(3), Outcome::NoScan},
    {"block verify (vanish)", vanish_after(4), Outcome::Stopped},
    {"block verify (hang)", fault("hang", "lba = 5"), Outcome::Stopped},
    {"block verify (device fault)", fault("device-fault", "lba = 3"), Outcome::Stopped},
    {"sector verify (vanish)", vanish_after(10), Outcome::Stopped},
    {"sector verify (hang)", fault("hang", "lba = 7"), Outcome::Stopped},
    {"sector verify (device fault)", fault("device-fault", "lba = 7"), Outcome::Stopped},
    {"repair write (vanish)", vanish_after(11), Outcome::Stopped},
    {"repair write (refused)", fault("refuse-write", "lba = 5"), Outcome::Completed},
    {"second verify (vanish)", vanish_after(12), Outcome::Stopped},
};

TEST(HardenFaultStages, EveryFaultAtEveryStageEndsInTheMenuWithinItsBound) {
    const std::string stopped_message = "Накопитель перестал отвечать: проверка прекращена";
    for (const StageCase& c : kCases) {
        SCOPED_TRACE(c.stage);
        ScanRun run(one_drive(1000, defect(5, "\"UNC\"", false) + c.fault));
        ata::set_wait_limit(kWaitLimit);
        WatchedFrontend watched(run.frontend);
        WatchedPorts ports(run.bus(), watched);
        platform::install_port_backend(&ports);
        con::attach(&watched);
        int scans = 0;
        bool stopped = false, message = false;
        watched.on_scan_close = [&](const ScanSeen& seen) {
            ++scans;
            stopped = ata::drive_stopped();
            message = seen.stop_message;
        };
        run.frontend.push_keys({keys::Enter, keys::Enter, keys::Enter, keys::Enter, keys::Esc});

        auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(run.run(), 1);
        auto took = std::chrono::steady_clock::now() - began;
        platform::install_port_backend(&run.bus());
        EXPECT_TRUE(watched.ended_by_esc_in_menu());
        EXPECT_EQ(ports.commands_after_stop(), 0u);
        EXPECT_LE(ports.longest_status_wait(), 2 * kWaitLimit + std::chrono::milliseconds(100));
        EXPECT_LT(took, std::chrono::seconds(2));

        const bool listed = !run.waits.empty() && run.waits.front()[5].find("TEST DRIVE") != std::string::npos;
        switch (c.outcome) {
            case Outcome::NoDrive:
                EXPECT_FALSE(listed);
                EXPECT_EQ(scans, 0);
                break;
            case Outcome::NoScan:
                EXPECT_TRUE(listed);
                EXPECT_EQ(scans, 0);
                break;
            case Outcome::Stopped:
                EXPECT_EQ(scans, 1);
                EXPECT_TRUE(stopped);
                EXPECT_TRUE(message);
                ASSERT_NE(run.scan_screen(), nullptr);
                EXPECT_TRUE((*run.scan_screen())[2].starts_with(stopped_message)) << (*run.scan_screen())[2];
                break;
            case Outcome::Completed:
                EXPECT_EQ(scans, 1);
                EXPECT_FALSE(stopped);
                EXPECT_FALSE(message);
                EXPECT_EQ(run.error_log().size(), 2u + 1 + 48);  // sector 5 logged, once
                break;
        }
        // A write only right after the same sector's one-sector verify failed.
        const auto& cmds = run.bus().commands();
        for (std::size_t i = 0; i < cmds.size(); ++i) {
            if (cmds[i].command != 0x30) continue;
            EXPECT_TRUE(i > 0 && cmds[i - 1].command == 0x40 && cmds[i - 1].count == 1 &&
                        cmds[i - 1].lba == cmds[i].lba && cmds[i - 1].error == 0x40);
        }
        // A vanishing drive took exactly the commands before its stage.
        if (c.fault.find("vanish") != std::string::npos) {
            int after = std::stoi(c.fault.substr(c.fault.rfind("= ") + 2));
            EXPECT_EQ(cmds.size(), static_cast<std::size_t>(after));
        }
    }
}

}  // namespace
