/*
 * Checks the code page table and the text console built on it. The con functions act on a single
 * attached frontend; here that is a ScriptedFrontend, which supplies the keys and collects
 * redirected output, while the screen is read back cell by cell. Columns and rows count from 1, on
 * a screen of 80 by 25.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/scripted_frontend.h"

namespace {

using platform::ScriptedFrontend;

TEST(Cp866, EveryByteRoundTripsThroughUnicode) {
    for (int b = 0; b < 256; ++b) {
        char32_t ch = cp866::to_unicode(static_cast<uint8_t>(b));
        auto back = cp866::from_unicode(ch);
        ASSERT_TRUE(back.has_value()) << "byte " << b;
        EXPECT_EQ(*back, b) << "byte " << b;
        // Rules out 0x00-0x1F, 0x7F and 0x80-0x9F: even the low bytes must map to something that
        // can be drawn.
        EXPECT_TRUE(ch >= 0xA0 || (ch >= 0x20 && ch < 0x7F)) << "byte " << b << " drawn as a control character";
    }
}

TEST(Cp866, SourceTextsBecomeTheirBytes) {
    constexpr auto model = cp866::text(u8"Модель: ");
    EXPECT_EQ(model.view(), std::string_view("\x8C\xAE\xA4\xA5\xAB\xEC: "));
    constexpr auto boxes = cp866::text(u8"┌─┐│└┘╔═╗║╚╝▓█");
    EXPECT_EQ(boxes.view(), std::string_view("\xDA\xC4\xBF\xB3\xC0\xD9\xC9\xCD\xBB\xBA\xC8\xBC\xB2\xDB"));
    constexpr auto latin_p = cp866::text(u8"Цилиндpов");
    // The seventh letter of this text is a Latin p, which keeps its ASCII code 0x70; the Cyrillic
    // letter of the same shape would be 0xE0.
    EXPECT_EQ(static_cast<uint8_t>(latin_p.bytes[6]), 0x70);
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { con::attach(&frontend); }
    // Detached before the frontend member is destroyed, so the console keeps no pointer to it.
    void TearDown() override { con::attach(nullptr); }
    ScriptedFrontend frontend;
};

TEST_F(ConsoleTest, CursorFollowsTextAndWrapsAfterColumn80) {
    con::gotoxy(79, 3);
    con::cprintf("ab%lu", 7u);
    EXPECT_EQ(con::screen().cell(79, 3), 'a');
    EXPECT_EQ(con::screen().cell(80, 3), 'b');
    EXPECT_EQ(con::screen().cell(1, 4), '7');
    EXPECT_EQ(con::screen().cursor_column(), 2);
    EXPECT_EQ(con::screen().cursor_row(), 4);
}

TEST_F(ConsoleTest, GotoxyOutsideTheScreenLeavesTheCursor) {
    con::gotoxy(10, 10);
    // Each of the first four pairs breaks one limit by one step: column 0 or 81, row 0 or 26.
    for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
        con::gotoxy(x, y);
        EXPECT_EQ(con::screen().cursor_column(), 10);
        EXPECT_EQ(con::screen().cursor_row(), 10);
    }
}

TEST_F(ConsoleTest, PrintfLineBreakGoesToColumnOneOfTheNextRow) {
    con::gotoxy(30, 5);
    con::printf("%s\n%u %lu", "x", 0x12345u, 4294967295u);
    EXPECT_EQ(con::screen().cell(30, 5), 'x');
    // %u prints 16 bits: 0x12345 is cut to 0x2345 = 9029. %lu keeps all 32. The text is 15
    // characters long, which leaves the cursor in column 16.
    EXPECT_EQ(con::screen().row_text(6).substr(0, 16), "9029 4294967295 ");
    EXPECT_EQ(con::screen().cursor_column(), 16);
}

TEST_F(ConsoleTest, RedirectedPrintfLeavesTheScreenAlone) {
    frontend.redirect_stdout(true);
    con::printf("banner\n");
    con::cprintf("box");
    EXPECT_EQ(frontend.stdout_text(), "banner\n");
    // Still in row 1, so the redirected line break did not move the cursor either.
    EXPECT_EQ(con::screen().row_text(1).substr(0, 4), "box ");
}

TEST_F(ConsoleTest, ClrscrBlanksAndHomesTheCursor) {
    con::gotoxy(5, 5);
    con::cprintf("zz");
    con::clrscr();
    EXPECT_EQ(con::screen().row_text(5), std::string(80, ' '));
    EXPECT_EQ(con::screen().cursor_column(), 1);
    EXPECT_EQ(con::screen().cursor_row(), 1);
}

TEST_F(ConsoleTest, GetchGivesZeroThenTheScanCodeForAnArrow) {
    frontend.push_keys({platform::keys::Up, platform::keys::Esc, platform::keys::Enter});
    EXPECT_EQ(con::getch(), 0);
    // The scan code of the arrow is still pending, so a key must be reported between the two
    // reads.
    EXPECT_TRUE(con::kbhit());
    EXPECT_EQ(con::getch(), 0x48);
    EXPECT_EQ(con::getch(), 27);
    // One call returns both halves of the key: scan code 0x1C in the high byte, character 0x0D in
    // the low byte.
    EXPECT_EQ(con::bioskey(0), 0x1C0D);
    EXPECT_FALSE(con::kbhit());
}

TEST_F(ConsoleTest, ExitIsObservable) {
    try {
        con::exit(1);
        FAIL() << "exit returned";
    } catch (const platform::ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
}

}  // namespace
