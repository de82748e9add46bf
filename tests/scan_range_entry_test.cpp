/*
 * Drives the two prompts of scan::enter_range with scripted keys and checks the start and end it
 * leaves in the scan state. The wrap-around arithmetic of scan::step_value and the map cell drawn
 * by scan::complete_due_cell are tested on their own. The fixture puts the drive's size into
 * ata::dinfo before the call, and the keys are queued before it too. Screens in between are caught
 * through on_wait_key, which sees the screen as it stands before the awaited key acts.
 */
#include <gtest/gtest.h>

#include "ata/protocol.h"
#include "platform/console.h"
#include "platform/scripted_frontend.h"
#include "scan/range_entry.h"
#include "scan/state.h"

namespace {

namespace keys = platform::keys;

TEST(RangeStep, WrapsOnACircleOfTheDriveSectors) {
    struct Case {
        int32_t value, step;
        uint32_t sectors;
        int32_t expected;
    };
    // The result is value + step brought back into 0..sectors-1: 795199 + 204800 = 999999 stays,
    // and one more reaches 1000000 and becomes 0. A step can be many times the drive: -204800 on
    // 1000 sectors gives 200, so adding the size once would not be enough.
    for (Case c : {Case{0, 204800, 1000000, 204800}, {0, -204800, 1000000, 795200}, {0, -2048, 1000000, 997952},
                   {997952, 2048, 1000000, 0}, {900000, 204800, 1000000, 104800}, {795199, 204800, 1000000, 999999},
                   {795200, 204800, 1000000, 0},
                   // Drives smaller than a step: every value stays on the drive.
                   {0, 204800, 1000, 800}, {0, -204800, 1000, 200}, {999, 2048, 1000, 47}, {0, -2048, 1, 0},
                   {0, 204800, 204800, 0}, {0, -2048, 2048, 0}}) {
        int32_t v = scan::step_value(c.value, c.step, c.sectors);
        EXPECT_EQ(v, c.expected) << c.value << " " << c.step << " on " << c.sectors;
        EXPECT_GE(v, 0);
        EXPECT_LT(static_cast<uint32_t>(v), c.sectors);
    }
}

class RangeEntry : public ::testing::Test {
protected:
    void SetUp() override {
        con::attach(&frontend);
        // This state is global and outlives a test, so it is reset first; the capacity comes last
        // so that no reset can undo it.
        ata::reset_protocol_state();
        scan::reset_scan_state();
        set_capacity(1000000);
    }
    void TearDown() override { con::attach(nullptr); }
    void set_capacity(uint32_t sectors) {
        // The size is split low word first: 1000000 is 0xF4240, giving 0x4240 here and 0x000F in
        // word 61.
        ata::dinfo[60] = static_cast<int16_t>(sectors & 0xFFFF);
        ata::dinfo[61] = static_cast<int16_t>(sectors >> 16);
    }
    std::string at42(int row) { return con::screen().row_text(row).substr(41); }
    platform::ScriptedFrontend frontend;
};

TEST_F(RangeEntry, ArrowsMoveTheStartAndEnterAcceptsAnEndOfZero) {
    std::vector<std::string> shown;
    // shown[n] is row 5 after n keys. The letter and Home change nothing, so shown[5] is Down from
    // 0: 0 - 204800 + 1000000 = 795200, and 795200 / 2048 rounds down to 388 Mb.
    frontend.on_wait_key = [&](const platform::Screen& s) { shown.push_back(s.text_at(42, 5, 39)); };
    frontend.push_keys({keys::Right, keys::Left, 0x1E61 /* a */, 0x4700 /* Home */, keys::Down, keys::Enter,
                        keys::Enter});
    EXPECT_EQ(scan::enter_range(), scan::kRangeAccepted);
    ASSERT_GE(shown.size(), 6u);
    const std::string blanks(14, ' ');
    EXPECT_EQ(shown[0].substr(0, 22), "0 (0 Mb)" + blanks);
    EXPECT_EQ(shown[1].substr(0, 25), "2048 (1 Mb)" + blanks);
    EXPECT_EQ(shown[2].substr(0, 22), "0 (0 Mb)" + blanks) << "blanks wipe the longer value";
    EXPECT_EQ(shown[3].substr(0, 8), "0 (0 Mb)");
    EXPECT_EQ(shown[5].substr(0, 15), "795200 (388 Mb)");
    EXPECT_TRUE(con::screen().row_text(5).starts_with("Выберите начальный номер сектора в LBA:  795200"));
    EXPECT_TRUE(con::screen().row_text(6).starts_with("Выберите конечный номер (0 - до конца):  0 (0 Mb)"));
    EXPECT_EQ(scan::am, 795200);
    EXPECT_EQ(scan::cap1, 999999u) << "an end of 0 is the drive's last sector";
}

TEST_F(RangeEntry, AnEndNotAboveTheStartIsRejectedForASecond) {
    frontend.push_keys({keys::Up, keys::Enter, keys::Up, keys::Enter});
    std::string after_rejection;
    frontend.on_wait_key = [&](const platform::Screen& s) {
        // Catches the first wait after the pause, when the end prompt is back; the empty() test
        // keeps later waits from replacing it.
        if (frontend.seconds_paused() == 1 && after_rejection.empty()) after_rejection = s.text_at(42, 6, 39);
    };
    // These keys join the end of the queue. The prompt reopens with the rejected 204800, so Right
    // makes 206848, now above the start.
    frontend.push_keys({keys::Right, keys::Enter});
    EXPECT_EQ(scan::enter_range(), scan::kRangeAccepted);
    EXPECT_EQ(frontend.seconds_paused(), 1u);
    EXPECT_EQ(after_rejection.substr(0, 29), "204800 (100 Mb)" + std::string(14, ' '));
    EXPECT_EQ(scan::am, 204800);
    EXPECT_EQ(scan::cap1, 206848u);
}

TEST_F(RangeEntry, TheRejectionMessageRunsOntoTheNextRow) {
    bool planted = false;
    frontend.on_wait_key = [&](const platform::Screen&) {
        if (planted) return;
        planted = true;
        platform::Screen& screen = con::screen();
        // The cursor is put back after planting so that the test does not disturb the prompt it is
        // watching.
        const int column = screen.cursor_column(), row = screen.cursor_row();
        screen.move_cursor(1, 7);
        screen.put("XXXXXXXX");
        screen.move_cursor(column, row);
    };
    frontend.push_keys({keys::Right, keys::Enter, keys::Right, keys::Enter, keys::Esc});
    EXPECT_EQ(scan::enter_range(), scan::kRangeCancelled);
    EXPECT_EQ(frontend.seconds_paused(), 1u);
    // Seven of the eight planted letters are wiped and the last survives, which pins down where
    // the message ends.
    EXPECT_EQ(con::screen().text_at(1, 7, 8), "       X") << "the message's last 7 blanks";
}

TEST_F(RangeEntry, EscOnTheFirstPromptShowsTheSecondOnceWithoutWaiting) {
    frontend.push_keys({keys::Up, keys::Esc, keys::Enter});
    EXPECT_EQ(scan::enter_range(), scan::kRangeCancelled);
    // The Enter left in the queue proves that the second prompt took no key. Its untouched end of
    // 0 still becomes the last sector, even though the call was cancelled.
    EXPECT_EQ(frontend.keys_left(), 1u);
    EXPECT_TRUE(con::screen().row_text(6).starts_with("Выберите конечный номер (0 - до конца):  0 (0 Mb)"));
    EXPECT_EQ(scan::cap1, 999999u);
}

TEST_F(RangeEntry, EscOnTheSecondPromptSkipsTheCheck) {
    frontend.push_keys({keys::Up, keys::Up, keys::Enter, keys::Up, keys::Esc});
    EXPECT_EQ(scan::enter_range(), scan::kRangeCancelled);
    EXPECT_EQ(frontend.seconds_paused(), 0u);
    // The end stays below the start with no pause and no retry, so after a cancel these two need
    // not form a valid range.
    EXPECT_EQ(scan::am, 409600);
    EXPECT_EQ(scan::cap1, 204800u);
}

TEST_F(RangeEntry, EveryScanStartsFromZeroAgain) {
    frontend.push_keys({keys::Up, keys::Enter, keys::Up, keys::Up, keys::Enter});
    ASSERT_EQ(scan::enter_range(), scan::kRangeAccepted);
    // No arrows this time, so a start of 204800 or an end of 409600 kept from the first call would
    // show up below.
    frontend.push_keys({keys::Enter, keys::Enter});
    ASSERT_EQ(scan::enter_range(), scan::kRangeAccepted);
    EXPECT_EQ(scan::am, 0);
    EXPECT_EQ(scan::cap1, 999999u);
}

TEST_F(RangeEntry, TheMbFigureIsRoundedDown) {
    set_capacity(4095);
    std::vector<std::string> shown;
    frontend.on_wait_key = [&](const platform::Screen& s) { shown.push_back(s.text_at(42, 5, 12)); };
    // Left gives 0 - 2048 + 4095 = 2047, one sector short of a full Mb; Right then reaches 4095
    // and wraps to 0.
    frontend.push_keys({keys::Left, keys::Right, keys::Enter, keys::Enter});
    EXPECT_EQ(scan::enter_range(), scan::kRangeAccepted);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[1], "2047 (0 Mb) ");
    EXPECT_EQ(shown[2], "0 (0 Mb)    ");
}

TEST_F(RangeEntry, TheLastSectorAloneIsARangeOfOne) {
    set_capacity(2047);  // Left goes round the whole drive to its last sector
    // The start becomes 0 - 2048 + 2 * 2047 = 2046, and the end of 0 then stands for 2046 as well.
    // That equal pair is accepted, while an equal end chosen with the arrows is rejected.
    frontend.push_keys({keys::Left, keys::Enter, keys::Enter});
    EXPECT_EQ(scan::enter_range(), scan::kRangeAccepted);
    EXPECT_EQ(scan::am, 2046);
    EXPECT_EQ(scan::cap1, 2046u);
}

TEST_F(RangeEntry, ADriveWithoutSectorsOffersNoRange) {
    set_capacity(0);
    frontend.push_key(keys::Enter);
    EXPECT_EQ(scan::enter_range(), scan::kRangeNoSectors);
    // The Enter is still queued: with a size of 0 the call returns without taking a key.
    EXPECT_EQ(frontend.keys_left(), 1u);
    EXPECT_TRUE(con::screen().row_text(5).starts_with("Накопитель не сообщает"));
}

TEST_F(RangeEntry, ASmallDriveKeepsEveryValueOnTheDrive) {
    set_capacity(1000);
    frontend.push_keys({keys::Up, keys::Right, keys::Down, keys::Left, keys::Left});
    uint32_t worst = 0;
    // The cast turns a negative value into a huge one, so the single upper bound catches both
    // sides. The arrows should give 800, 848, 48, 0 and 952.
    frontend.on_wait_key = [&](const platform::Screen&) { worst = std::max(worst, static_cast<uint32_t>(ata::temp)); };
    frontend.push_keys({keys::Enter, keys::Enter});
    EXPECT_EQ(scan::enter_range(), scan::kRangeAccepted);
    EXPECT_LT(worst, 1000u);
    EXPECT_LT(static_cast<uint32_t>(scan::am), 1000u);
}

}  // namespace

namespace {

TEST(MapCell, AnUnrepairedSectorOutweighsARepairedOne) {
    platform::ScriptedFrontend frontend;
    con::attach(&frontend);
    scan::reset_scan_state();
    struct Case {
        uint32_t summa;
        int16_t rec;
        const char* cell;
    };
    // A nonzero summa gives "B" whatever rec holds, rec alone gives "R", and the full block is
    // left for a cell with neither.
    for (Case c : {Case{2, 1, "B"}, {1, 0, "B"}, {0, 1, "R"}, {0, 0, "█"}}) {
        scan::cap1 = 1519;  // q = 0: every call completes a cell
        scan::summa = c.summa;
        scan::rec = c.rec;
        // Read before the call, so that the check looks where the cell was drawn even if the call
        // moves xxx on.
        const int16_t column = scan::xxx;
        scan::complete_due_cell();
        EXPECT_EQ(con::screen().text_at(column, 5, 1), c.cell);
        EXPECT_EQ(scan::summa, 0u);
        EXPECT_EQ(scan::rec, 0);
        EXPECT_EQ(scan::kl, 0u);
    }
    // Leaves no counters behind for later tests, and detaches the console before the local
    // frontend is destroyed.
    scan::reset_scan_state();
    con::attach(nullptr);
}

}  // namespace
