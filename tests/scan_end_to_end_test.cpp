// Whole scans on emulated drives: what was verified and written, what the screen shows, and
// what "ERROR.FIL" holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/cp866.h"
#include "scan/error_table.h"
#include "scan_run.h"

namespace {

namespace keys = platform::keys;
using testing_support::defect;
using testing_support::one_drive;
using testing_support::ScanRun;

constexpr uint8_t kVerify = 0x40, kWrite = 0x30;
const std::set<uint8_t> kNamedErrors = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

// Menu Enter, start prompt Enter, end prompt Enter (end 0: to the last sector), then the
// closing Enter and Esc in the menu.
void scan_whole_drive(ScanRun& run) {
    run.frontend.push_keys({keys::Enter, keys::Enter, keys::Enter, keys::Enter, keys::Esc});
}

struct Verify {
    uint32_t lba;
    uint16_t count;
};

std::vector<Verify> verifies(ScanRun& run) {
    std::vector<Verify> v;
    for (const auto& c : run.bus().commands())
        if (c.command == kVerify) v.push_back({c.lba, c.count});
    return v;
}

std::vector<uint32_t> written(ScanRun& run) {
    std::vector<uint32_t> w;
    for (const auto& s : run.bus().writes()) w.push_back(s.lba);
    return w;
}

std::string log_record(uint32_t lba, int code) {
    return "\r\n" + std::to_string(lba) + std::string(scan::kErrorTexts[code].log_text.view()) + std::string(1, '\0');
}

// The LBAs in "ERROR.FIL", in file order.
std::vector<uint32_t> logged(const std::string& log) {
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i + 2 < log.size();) {
        EXPECT_EQ(log.substr(i, 2), "\r\n");
        i += 2;
        std::size_t end = log.find_first_not_of("0123456789", i);
        out.push_back(static_cast<uint32_t>(std::stoul(log.substr(i, end - i))));
        i = end + 48;
    }
    return out;
}

// A sector is written only right after its own one-sector verify failed with a named error.
void expect_writes_only_after_their_failed_verify(ScanRun& run) {
    const auto& cmds = run.bus().commands();
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        if (cmds[i].command != kWrite) continue;
        ASSERT_GT(i, 0u);
        const auto& before = cmds[i - 1];
        EXPECT_EQ(before.command, kVerify);
        EXPECT_EQ(before.count, 1);
        EXPECT_EQ(before.lba, cmds[i].lba);
        EXPECT_EQ(before.status & 0x01, 1);
        EXPECT_TRUE(kNamedErrors.count(before.error)) << std::hex << int(before.error);
    }
}

// The map rows 5 to 23 (and 24) as one string of characters.
std::string map_cells(const testing_support::ScreenRows& s, int last_row = 23) {
    std::string m;
    for (int row = 5; row <= last_row; ++row) m += s[row];
    return m;
}

std::size_t count_of(const std::string& utf8, const std::string& ch) {
    std::size_t n = 0;
    for (std::size_t p = utf8.find(ch); p != std::string::npos; p = utf8.find(ch, p + ch.size())) ++n;
    return n;
}

TEST(Scan, ACleanDriveIsVerifiedInBlocksThenSectorBySectorInTheTail) {
    ScanRun run(one_drive(1001));  // end limit 1,000
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    auto v = verifies(run);
    std::vector<uint32_t> blocks, singles;
    for (auto x : v) (x.count == 200 ? blocks : singles).push_back(x.lba);
    EXPECT_EQ(blocks, (std::vector<uint32_t>{0, 200, 400, 600}));
    ASSERT_EQ(singles.size(), 201u);
    EXPECT_EQ(singles.front(), 800u);
    EXPECT_EQ(singles.back(), 1000u);
    EXPECT_TRUE(written(run).empty());
    EXPECT_EQ(run.error_log(), "");
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((*s)[1], "ТЕКУЩЕЕ LBA: 1000        КОНЕЧНОЕ LBA: 1000 ; ОШИБКИ:     0" + std::string(21, ' '));
    EXPECT_EQ(count_of(map_cells(*s), "█"), 1520u);
    EXPECT_EQ((*s)[24], std::string(80, ' '));
}

TEST(Scan, BlockListsFollowTheEndLimit) {
    struct Case {
        uint32_t sectors;
        std::vector<uint32_t> blocks;
        uint32_t tail_first;
    };
    for (const Case& c : {Case{1, {}, 0}, Case{200, {}, 0}, Case{201, {}, 0}, Case{202, {0}, 200},
                          Case{1002, {0, 200, 400, 600, 800}, 1000}}) {
        ScanRun run(one_drive(c.sectors));
        scan_whole_drive(run);
        EXPECT_EQ(run.run(), 1);
        std::vector<uint32_t> blocks, singles;
        for (auto x : verifies(run)) (x.count == 200 ? blocks : singles).push_back(x.lba);
        EXPECT_EQ(blocks, c.blocks) << c.sectors;
        ASSERT_FALSE(singles.empty());
        EXPECT_EQ(singles.front(), c.tail_first) << c.sectors;
        EXPECT_EQ(singles.back(), c.sectors - 1) << c.sectors;
        EXPECT_EQ(singles.size(), c.sectors - c.tail_first);
    }
}

TEST(Scan, DefectsAreRepairedOrLoggedWhereverTheyLie) {
    // End limit 100,000. Blocks start at multiples of 200; the tail is 99,800 to 100,000.
    std::string drive = one_drive(100001) +
                        defect(1000, "\"UNC\"", true) +      // a block's first sector, repaired
                        defect(1199, "\"MED\"", false) +     // the same block's last sector, stays bad
                        defect(1600, "\"ICRC\"", false) +    // block start + 200 of the failed block at 1400
                        defect(1400, "\"IDNF\"", true) +
                        defect(99900, "\"ABRT\"", false) +   // in the tail
                        defect(100000, "\"NM\"", false);     // the end limit itself
    ScanRun run(drive);
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(written(run), (std::vector<uint32_t>{1000, 1199, 1400, 1600, 99900, 100000}));
    EXPECT_EQ(run.error_log(), log_record(1199, 0) + log_record(1600, 7) + log_record(99900, 2) + log_record(100000, 1));
    expect_writes_only_after_their_failed_verify(run);
    // The rescan of the block at 1000 covers 1000 to 1200; the next block starts at 1201.
    auto v = verifies(run);
    auto at = std::find_if(v.begin(), v.end(), [](Verify x) { return x.lba == 1000 && x.count == 200; });
    ASSERT_NE(at, v.end());
    std::vector<uint32_t> rescanned;
    for (++at; at != v.end() && at->count == 1; ++at)
        if (rescanned.empty() || rescanned.back() != at->lba) rescanned.push_back(at->lba);  // a repair verifies twice
    ASSERT_EQ(rescanned.size(), 201u);
    EXPECT_EQ(rescanned.front(), 1000u);
    EXPECT_EQ(rescanned.back(), 1200u);
    ASSERT_NE(at, v.end());
    EXPECT_EQ(at->lba, 1201u);
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    // With a six-digit end limit the count at column 59 stands closer to its label.
    EXPECT_TRUE((*s)[1].ends_with("ОШИБКИ:   4" + std::string(21, ' '))) << (*s)[1];
    EXPECT_EQ((*s)[3], "100000 NM   Носитель отсутствует" + std::string(48, ' '));
    EXPECT_EQ((*s)[4], "Попытка испpавления дефекта: Испpавление невозможно" + std::string(29, ' '));
    // q = 65: every block completes a cell. Cell k holds the outcome of block k - 1.
    std::string cells = map_cells(*s);
    // Two blocks and one tail cell hold unrepaired sectors; the cell of the end limit is still
    // being filled when the scan ends, so the closing fill draws it "█".
    EXPECT_EQ(count_of(cells, "B"), 3u);
    // 1000 was repaired but shares its block with 1199, which was not: "B" outweighs "R". 1400
    // lies alone in the block that starts at 1201.
    EXPECT_EQ(count_of(cells, "R"), 1u);
}

TEST(Scan, OnlyAWholeSingleBitErrorValueCounts) {
    struct Case {
        std::string error;
        bool rescanned;
    };
    for (const Case& c : {Case{"0x40", true}, {"0x80", true}, {"0x41", false}, {"0x84", false}, {"0x00", false}}) {
        ScanRun run(one_drive(2001, defect(500, c.error, false)));
        scan_whole_drive(run);
        EXPECT_EQ(run.run(), 1);
        auto v = verifies(run);
        bool rescanned = std::any_of(v.begin(), v.end(), [](Verify x) { return x.lba == 500 && x.count == 1; });
        EXPECT_EQ(rescanned, c.rescanned) << c.error;
        EXPECT_EQ(written(run).empty(), !c.rescanned) << c.error;
        EXPECT_EQ(run.error_log().empty(), !c.rescanned) << c.error;
    }
}

TEST(Scan, DefectsInTheTailOfASmallDriveMarkTheirCells) {
    // End limit 150: q = 0, a cell before every tail sector.
    ScanRun run(one_drive(151, defect(10, "\"UNC\"", true) + defect(20, "\"UNC\"", false)));
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    // Each cell is drawn before its sector, so it shows the sector before it.
    std::string row5 = (*s)[5];
    EXPECT_EQ(row5, "███████████R█████████B" + [] {
        std::string r;
        for (int i = 0; i < 58; ++i) r += "█";
        return r;
    }());
    EXPECT_EQ(run.error_log(), log_record(20, 6));
}

}  // namespace
