// Whole scans on emulated drives: what was verified and written, what the screen shows, and
// what "ERROR.FIL" holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <fstream>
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

namespace {

std::vector<uint32_t> block_starts(ScanRun& run) {
    std::vector<uint32_t> b;
    for (auto x : verifies(run))
        if (x.count == 200) b.push_back(x.lba);
    return b;
}

TEST(ScanKeys, EscBetweenBlocksEndsTheScanAndAFreshEnterReturns) {
    ScanRun run(one_drive(100001));
    run.frontend.push_keys({keys::Enter, keys::Enter, keys::Enter});
    run.frontend.push_key_after_polls(keys::Esc, 5);  // seen by the sixth pass
    run.frontend.push_keys({keys::Enter, keys::Esc});
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(block_starts(run), (std::vector<uint32_t>{0, 200, 400, 600, 800}));
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(count_of(map_cells(*s), "█"), 1520u);
    EXPECT_TRUE((*s)[1].starts_with("ТЕКУЩЕЕ LBA: 800 "));
}

TEST(ScanKeys, EscDuringARescanEndsOnlyTheRescan) {
    ScanRun run(one_drive(10001, defect(150, "\"UNC\"", false)));
    run.frontend.push_keys({keys::Enter, keys::Enter, keys::Enter});
    // One poll for the first block, then one per rescanned sector: Esc is read before sector 9.
    run.frontend.push_key_after_polls(keys::Esc, 10);
    run.frontend.push_keys({keys::Enter, keys::Esc});
    EXPECT_EQ(run.run(), 1);
    auto blocks = block_starts(run);
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], 0u);
    EXPECT_EQ(blocks[1], 9u) << "the block scan resumes at the sector where Esc was read";
    EXPECT_EQ(blocks[2], 210u);
    EXPECT_EQ(logged(run.error_log()), (std::vector<uint32_t>{150}));
    EXPECT_EQ(block_starts(run).back(), 9610u);
}

TEST(ScanKeys, EnterTypedDuringTheScanEndsTheClosingWaitOnlyForThatScan) {
    ScanRun run(one_drive(5001));
    run.frontend.push_keys({keys::Enter, keys::Enter, keys::Enter});
    run.frontend.push_key_after_polls(keys::Enter, 3);
    // The second scan of the run waits for its own Enter.
    run.frontend.push_keys({keys::Enter, keys::Enter, keys::Enter, keys::Enter, keys::Esc});
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(run.frontend.keys_left(), 0u);
    EXPECT_EQ(block_starts(run).size(), 2u * 24u);
}

TEST(ScanKeys, EscOnEitherPromptEmptiesTheLogAndVerifiesNothing) {
    for (auto script : {std::vector<uint16_t>{keys::Enter, keys::Esc},
                        std::vector<uint16_t>{keys::Enter, keys::Enter, keys::Esc}}) {
        ScanRun run(one_drive(100000));
        {
            std::ofstream old("ERROR.FIL", std::ios::binary);
            old << "records of the previous scan";
        }
        for (auto k : script) run.frontend.push_key(k);
        run.frontend.push_keys({keys::Enter, keys::Esc});
        run.bus().clear_record();
        EXPECT_EQ(run.run(), 1);
        EXPECT_TRUE(verifies(run).empty());
        EXPECT_EQ(run.error_log(), "");
        const auto* s = run.scan_screen();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((*s)[1], "ТЕКУЩЕЕ LBA: 0           КОНЕЧНОЕ LBA: 99999 ; ОШИБКИ:    0" + std::string(21, ' '));
        EXPECT_EQ(count_of(map_cells(*s), "█"), 1520u);
    }
}

TEST(ScanMap, AnEndLimitBelow1520OpensWithACellForNoSector) {
    ScanRun run(one_drive(1001, defect(100, "\"UNC\"", false)));
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE((*s)[5].starts_with("█B███")) << (*s)[5];
}

TEST(ScanMap, CellsPastThe1520thContinueOnRow24) {
    ScanRun run(one_drive(305520));  // end limit 305,519: one block a cell, 1,527 cells
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((*s)[24], "███████" + std::string(73, ' '));
    EXPECT_EQ(count_of(map_cells(*s), "█"), 1520u);
}

TEST(ScanMap, TheCellStillFillingAtTheEndIsDrawnByTheClosingFill) {
    // End limit 156,301,487: a cell is 515 blocks; 1,517 cells complete, the fill draws 3.
    ScanRun run(one_drive(156301488, defect(156200000, "\"UNC\"", false) + defect(156260000, "\"MED\"", false)));
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE((*s)[23].ends_with("B███")) << (*s)[23];
    EXPECT_EQ(count_of(map_cells(*s), "B"), 1u);
    EXPECT_EQ(logged(run.error_log()), (std::vector<uint32_t>{156200000, 156260000}));
    EXPECT_TRUE((*s)[1].ends_with("ОШИБКИ:2" + std::string(21, ' '))) << (*s)[1];
}

TEST(ScanFaults, AHungDriveEndsTheScanWithAMessageOnRow2) {
    ScanRun run(one_drive(20001, "[[drive.fault]]\nkind = \"hang\"\nlba = 5000\n"));
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE((*s)[2].starts_with("Накопитель перестал отвечать")) << (*s)[2];
    EXPECT_EQ(count_of(map_cells(*s), "█"), 1520u);
    // The command that touched 5000 is the last one this scan sent.
    const auto& cmds = run.bus().commands();
    std::size_t hung = 0;
    for (std::size_t i = 0; i < cmds.size(); ++i)
        if (cmds[i].command == kVerify && cmds[i].lba <= 5000 && cmds[i].lba + cmds[i].count > 5000) hung = i;
    ASSERT_GT(hung, 0u);
    for (std::size_t i = hung + 1; i < cmds.size(); ++i)
        EXPECT_TRUE(cmds[i].command == 0xE1 || cmds[i].command == 0xEC) << "only the menu's probes follow";
}

TEST(ScanFaults, ARefusedRepairWriteIsJudgedByTheSecondVerify) {
    ScanRun run(one_drive(2001, defect(700, "\"UNC\"", false) + defect(900, "\"UNC\"", true) +
                                    "[[drive.fault]]\nkind = \"refuse-write\"\nlba = 700\n"));
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    EXPECT_FALSE(ata::drive_stopped());
    EXPECT_EQ(logged(run.error_log()), (std::vector<uint32_t>{700}));
    EXPECT_EQ(written(run), (std::vector<uint32_t>{900})) << "no data reached the refused sector";
}

TEST(ScanDrives, DrivesWithoutDscGiveTheSameScan) {
    std::string defects = defect(300, "\"UNC\"", false) + defect(1250, "\"ABRT\"", true) + defect(4999, "\"IDNF\"", false);
    std::vector<std::string> logs;
    std::vector<std::vector<uint32_t>> writes;
    for (const char* dsc : {"true", "false"}) {
        ScanRun run(one_drive(5000, std::string("dsc = ") + dsc + "\nbusy_reads = 3\n" + defects));
        scan_whole_drive(run);
        EXPECT_EQ(run.run(), 1) << "dsc = " << dsc;
        logs.push_back(run.error_log());
        writes.push_back(written(run));
        expect_writes_only_after_their_failed_verify(run);
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(writes[0], writes[1]);
    EXPECT_EQ(logged(logs[0]), (std::vector<uint32_t>{300, 4999}));
}

TEST(ScanDrives, ADriveWithoutSectorsReturnsToTheMenu) {
    ScanRun run(one_drive(0));
    run.frontend.push_keys({keys::Enter, keys::Enter, keys::Esc});
    EXPECT_EQ(run.run(), 1);
    EXPECT_TRUE(verifies(run).empty());
    EXPECT_EQ(shell::menu_name, 1);
}

}  // namespace

namespace {

// Passes every access to the emulated drive, but after a WRITE SECTORS command the Error
// register reads 0 until the next command: a second verify that ends with ERR and names no error.
class ErrorClearedAfterWrite final : public platform::PortBackend {
public:
    explicit ErrorClearedAfterWrite(platform::PortBackend& inner) : inner_(inner) {}
    uint8_t in8(uint16_t port) override {
        if (cleared_ && (port & 7) == 1) return 0x00;
        return inner_.in8(port);
    }
    void out8(uint16_t port, uint8_t value) override {
        if ((port & 7) == 7) cleared_ = value == 0x30 || (cleared_ && value == 0x40);
        inner_.out8(port, value);
    }
    uint16_t in16(uint16_t port) override { return inner_.in16(port); }
    void out16(uint16_t port, uint16_t value) override { inner_.out16(port, value); }

private:
    platform::PortBackend& inner_;
    bool cleared_ = false;
};

TEST(ScanRepair, ASecondVerifyWhoseErrorNamesNothingCountsAsRepaired) {
    ScanRun run(one_drive(1001, defect(300, "\"UNC\"", false)));
    ErrorClearedAfterWrite ports(run.bus());
    platform::install_port_backend(&ports);
    scan_whole_drive(run);
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(written(run), (std::vector<uint32_t>{300}));
    EXPECT_EQ(run.error_log(), "");
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE((*s)[4].starts_with("Попытка испpавления дефекта: Дефект испpавлен"));
    EXPECT_TRUE((*s)[1].ends_with("ОШИБКИ:     0" + std::string(21, ' ')));
}

TEST(ScanKeys, TheHeaderShowsZeroUntilTheFirstBlockWhateverTheStart) {
    ScanRun run(one_drive(1000000));
    run.frontend.push_keys({keys::Enter, keys::Up, keys::Enter, keys::Enter});
    run.frontend.push_key_after_polls(keys::Esc, 0);
    run.frontend.push_keys({keys::Enter, keys::Esc});
    EXPECT_EQ(run.run(), 1);
    EXPECT_TRUE(verifies(run).empty());
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE((*s)[1].starts_with("ТЕКУЩЕЕ LBA: 0           КОНЕЧНОЕ LBA: 999999 ")) << (*s)[1];
}

TEST(ScanKeys, ARangeFromTheMiddleFillsTheFrontOfTheMapOnly) {
    ScanRun run(one_drive(1520000, defect(1000000, "\"UNC\"", false)));
    run.frontend.push_keys({keys::Enter, keys::Up, keys::Up, keys::Up, keys::Enter, keys::Enter, keys::Enter,
                            keys::Esc});
    EXPECT_EQ(run.run(), 1);
    auto blocks = block_starts(run);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front(), 614400u);
    // q = 1,000 sectors: five blocks a cell, counted from cell 0 whatever the start.
    const auto* s = run.scan_screen();
    ASSERT_NE(s, nullptr);
    std::string cells = map_cells(*s);
    EXPECT_EQ(count_of(cells, "B"), 1u);
    std::size_t b = 0;
    for (std::size_t i = 0, cell = 0; i < cells.size(); ++cell) {
        if (cells[i] == 'B') b = cell;
        i += cells[i] == 'B' ? 1 : 3;
    }
    EXPECT_LT(b, 1520u / 2) << "the cell holding LBA 1,000,000 is filled long before the middle of the map";
}

}  // namespace
