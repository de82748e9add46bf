/*
 * Drives the scan's log routines directly, without a scan, and checks the bytes they leave in
 * "ERROR.FIL". Expected records are built from the same text table that supplies the logged
 * message, so the table's own width and one sample text are checked first. The later tests put a
 * link, a directory or a FIFO under the log's name and check that it survives both emptying and
 * appending.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/cp866.h"
#include "scan/error_log.h"
#include "scan/error_table.h"
#include "scan/state.h"
#include "temp_dir.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

constexpr int kUnc = 6;

// The terminating NUL is part of the record; it is added as a counted string because appending the
// literal "\0" would add nothing.
std::string record(const std::string& digits, int code) {
    return "\r\n" + digits + std::string(scan::kErrorTexts[code].log_text.view()) + std::string(1, '\0');
}

// file() takes no arguments: the sector and text must be in the shared scan state before the call.
void log_sector(int32_t lba, int code) {
    scan::am = lba;
    scan::msg = scan::kErrorTexts[code].log_text.c_str();
    scan::file();
}

TEST(ErrorLog, EveryLogTextIs47Characters) {
    for (const auto& t : scan::kErrorTexts) {
        EXPECT_EQ(t.log_text.length, 47u);
        EXPECT_EQ(t.log_text.bytes[0], ' ');
    }
    // Compared in CP866, where each Cyrillic letter is one byte; in UTF-8 it would take two.
    EXPECT_EQ(scan::kErrorTexts[kUnc].log_text.view(),
              cp866::text(u8" UNC  Некорректируемая ошибка данных           ").view());
}

TEST(ErrorLog, RecordsAreAppendedByteForByte) {
    TempDir dir;
    scan::empty_error_log();
    EXPECT_EQ(std::filesystem::file_size("ERROR.FIL"), 0u);
    log_sector(12345, kUnc);
    // CR LF, 5 digits, 47 characters of text and the NUL: 2 + 5 + 47 + 1 = 55.
    EXPECT_EQ(std::filesystem::file_size("ERROR.FIL"), 55u);
    log_sector(0, 0);
    log_sector(268435455, 7);
    std::string expected = record("12345", kUnc) + record("0", 0) + record("268435455", 7);
    EXPECT_EQ(read_file("ERROR.FIL"), expected);
    EXPECT_EQ(record("0", 0).size(), 51u);
    EXPECT_EQ(record("268435455", 7).size(), 59u);
    EXPECT_EQ(scan::stream, -1) << "closed after every record";
    scan::empty_error_log();
    EXPECT_EQ(std::filesystem::file_size("ERROR.FIL"), 0u);
}

TEST(ErrorLog, AppendNeverShortensWhatIsThere) {
    TempDir dir;
    // The temporary stream closes at the end of this statement, so "old" is on disk before the
    // append.
    std::ofstream("ERROR.FIL", std::ios::binary) << "old";
    log_sector(7, 2);
    EXPECT_EQ(read_file("ERROR.FIL"), "old" + record("7", 2));
}

TEST(ErrorLog, APlantedSymbolicLinkIsNotFollowed) {
    TempDir dir;
    std::ofstream("target", std::ios::binary) << "precious";
    std::filesystem::create_symlink("target", "ERROR.FIL");
    // Emptying through the link would truncate the target, and appending would lengthen it; the
    // one comparison below catches both.
    scan::empty_error_log();
    log_sector(1, kUnc);
    EXPECT_EQ(read_file("target"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink("ERROR.FIL"));
}

TEST(ErrorLog, ADirectoryOrAFifoInItsPlaceIsLeftAlone) {
    TempDir dir;
    std::filesystem::create_directory("ERROR.FIL");
    scan::empty_error_log();
    log_sector(1, kUnc);
    EXPECT_TRUE(std::filesystem::is_directory("ERROR.FIL"));
    std::filesystem::remove("ERROR.FIL");
    ASSERT_EQ(mkfifo("ERROR.FIL", 0600), 0);
    scan::empty_error_log();  // must not block waiting for a reader
    log_sector(1, kUnc);
    EXPECT_TRUE(std::filesystem::is_fifo("ERROR.FIL"));
}

}  // namespace
