// "ERROR.FIL" where it cannot be written: a directory or a symbolic link under its name, a
// read-only file system, a full one, a FIFO. The scan goes on to its end and counts every
// sector all the same; no link is followed and nothing but the log file is written.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scan/error_table.h"
#include "scan_run.h"

namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using testing_support::defect;
using testing_support::one_drive;
using testing_support::read_file;
using testing_support::ScanRun;

constexpr uint32_t kSectors = 3000;

// A drive with `bad` unrepairable UNC sectors from LBA 100, scanned whole.
std::string drive_with_bad_sectors(uint32_t bad) { return one_drive(kSectors, defect(100, "\"UNC\"", false, bad)); }

void scan_whole_drive(ScanRun& run) { run.frontend.push_keys({keys::Enter, keys::Enter, keys::Enter, keys::Enter, keys::Esc}); }

// The scan reached its end: the last sector was verified and the header counts every bad one.
void expect_scan_completed(ScanRun& run, uint32_t bad) {
    bool last_verified = false;
    for (const auto& c : run.bus().commands())
        last_verified |= c.command == 0x40 && c.count == 1 && c.lba == kSectors - 1;
    EXPECT_TRUE(last_verified);
    const auto* screen = run.scan_screen();
    ASSERT_NE(screen, nullptr);
    const std::string& header = (*screen)[1];
    std::istringstream count(header.substr(header.find("ОШИБКИ:") + std::string("ОШИБКИ:").size()));
    uint32_t shown = 0;
    count >> shown;
    EXPECT_EQ(shown, bad) << header;
}

// The names in a directory, with a mark for links and directories.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string() + (e.is_symlink() ? "@" : e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(HardenErrorLog, ADirectoryNamedErrorFilIsLeftAloneAndTheScanGoesOn) {
    ScanRun run(drive_with_bad_sectors(3));
    fs::create_directory("ERROR.FIL");
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    expect_scan_completed(run, 3);
    EXPECT_TRUE(fs::is_directory("ERROR.FIL"));
    EXPECT_TRUE(fs::is_empty("ERROR.FIL"));
    EXPECT_EQ(listing("."), std::vector<std::string>{"ERROR.FIL/"});
}

TEST(HardenErrorLog, ASymbolicLinkIsNeverFollowedWhetherItsTargetExistsOrNot) {
    for (bool target_exists : {true, false}) {
        SCOPED_TRACE(target_exists ? "link to a file" : "dangling link");
        ScanRun run(drive_with_bad_sectors(3));
        fs::create_directory("elsewhere");
        if (target_exists) std::ofstream("elsewhere/precious") << "keep me";
        fs::create_symlink("elsewhere/precious", "ERROR.FIL");
        scan_whole_drive(run);
        EXPECT_EQ(run.run(), 1);
        expect_scan_completed(run, 3);
        EXPECT_TRUE(fs::is_symlink("ERROR.FIL"));
        if (target_exists) {
            EXPECT_EQ(read_file("elsewhere/precious"), "keep me");
            EXPECT_EQ(listing("elsewhere"), std::vector<std::string>{"precious"});
        } else {
            EXPECT_TRUE(fs::is_empty("elsewhere"));
        }
    }
}

TEST(HardenErrorLog, AFifoNamedErrorFilDoesNotHoldTheScan) {
    ScanRun run(drive_with_bad_sectors(2));
    ASSERT_EQ(mkfifo("ERROR.FIL", 0644), 0);
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    expect_scan_completed(run, 2);
}

// A tmpfs mounted on a fresh directory that becomes the working directory; root only.
class ScratchMount {
public:
    explicit ScratchMount(const std::string& options) {
        fs::create_directory("mnt");
        mounted_ = ::mount("tmpfs", "mnt", "tmpfs", 0, options.c_str()) == 0;
        if (mounted_) fs::current_path("mnt");
    }
    ~ScratchMount() {
        if (!mounted_) return;
        fs::current_path("..");
        ::umount2("mnt", MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    void remount_read_only() { ASSERT_EQ(::mount(nullptr, ".", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0); }

private:
    bool mounted_ = false;
};

TEST(HardenErrorLog, AReadOnlyDirectoryGetsNoLogAndTheScanGoesOn) {
    ScanRun run(drive_with_bad_sectors(3));
    std::unique_ptr<ScratchMount> mount;
    if (geteuid() == 0) {
        // Root writes through directory permissions; a read-only mount holds even for root.
        mount = std::make_unique<ScratchMount>("size=64k");
        if (!mount->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        std::ofstream("ERROR.FIL") << "old records";
        mount->remount_read_only();
    } else {
        std::ofstream("ERROR.FIL") << "old records";
        fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions("ERROR.FIL", fs::perms::owner_read);
    }
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    expect_scan_completed(run, 3);
    EXPECT_EQ(read_file("ERROR.FIL"), "old records");
    EXPECT_EQ(listing("."), std::vector<std::string>{"ERROR.FIL"});
    if (geteuid() != 0) fs::permissions(".", fs::perms::owner_all);
}

TEST(HardenErrorLog, AFullFileSystemLeavesOnlyWholeRecords) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ScanRun run(drive_with_bad_sectors(400));  // about 22 kB of records for 8 kB of room
    ScratchMount mount("size=8k");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    expect_scan_completed(run, 400);
    std::string log = read_file("ERROR.FIL");
    ASSERT_GT(log.size(), 0u);
    EXPECT_LE(log.size(), 8192u);
    std::size_t at = 0;
    for (uint32_t lba = 100; at < log.size(); ++lba) {
        std::string record = "\r\n" + std::to_string(lba) + std::string(scan::kErrorTexts[6].log_text.view()) + '\0';
        ASSERT_EQ(log.compare(at, record.size(), record), 0) << "at byte " << at << " of " << log.size();
        at += record.size();
    }
    EXPECT_EQ(listing("."), std::vector<std::string>{"ERROR.FIL"});
}

}  // namespace
