#include <gtest/gtest.h>

#include "scan_run.h"

namespace {

namespace keys = platform::keys;
using testing_support::ScanRun;

std::string drives(std::initializer_list<std::pair<int, std::string>> list) {
    std::string toml;
    for (const auto& [position, model] : list)
        toml += "[[drive]]\nposition = " + std::to_string(position) + "\nmodel = \"" + model +
                "\"\nserial = \"S\"\nsectors = 100000\n";
    return toml;
}

// Splits UTF-8 text into its characters.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[k]);
        std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        out.push_back(text.substr(k, len));
        k += len;
    }
    return out;
}

// The menu as it must stand with the highlight on position 1 and no model names.
std::vector<std::string> empty_menu() {
    std::vector<std::vector<std::string>> cells(26, std::vector<std::string>(80, " "));
    auto place = [&](int row, int column, const std::string& text) {
        auto chars = characters(text);
        for (std::size_t k = 0; k < chars.size(); ++k) cells[row][column - 1 + k] = chars[k];
    };
    place(2, 1, "e-mail: surfscan@example.org");
    place(3, 1, "10/12/2002");
    place(3, 25, "┌───                             ───┐");
    for (int row = 4; row <= 21; ++row) place(row, 25, "│                                   │");
    place(22, 25, "└───                             ───┘");
    place(4, 29, "╔═══════════════════════════╗");
    place(5, 29, "║");
    place(5, 57, "║");
    place(6, 29, "╚═══════════════════════════╝");
    std::vector<std::string> rows(26);
    for (int row = 1; row <= 25; ++row)
        for (const auto& c : cells[row]) rows[row] += c;
    return rows;
}

TEST(Menu, AnEmptyDriveSetShowsTheBoxAndTheFrameOnPositionOne) {
    ScanRun run("");
    run.frontend.push_key(keys::Esc);
    EXPECT_EQ(run.run(), 1);
    ASSERT_EQ(run.waits.size(), 1u);
    auto expected = empty_menu();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(run.waits[0][row], expected[row]) << "row " << row;
    EXPECT_EQ(con::screen().row_text(1), std::string(80, ' ')) << "Esc clears the screen";
    EXPECT_EQ(con::screen().row_text(5), std::string(80, ' '));
}

TEST(Menu, ModelNamesRunAcrossTheBoxSide) {
    const std::string m28 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ12";          // 28 characters
    const std::string m32 = m28 + "3456";                               // 32
    const std::string m40 = m32 + "789abcde";                           // 40
    ScanRun run(drives({{1, "EMU 40G"}, {2, m28}, {3, m32}, {4, m40}, {5, "FIVE"}, {6, "ZERO\\u0000HIDDEN"}}));
    run.frontend.push_key(keys::Esc);
    EXPECT_EQ(run.run(), 1);
    const auto& s = run.waits.at(0);
    // Position 1, highlighted: the frame's bars at 29 and 57, the model from column 30.
    EXPECT_TRUE(s[5].starts_with(std::string(24, ' ') + "│   ║EMU 40G" + std::string(20, ' ') + "║   │"));
    // Model of 28 characters: its 28th sits under the frame's right bar column (not framed here).
    EXPECT_TRUE(s[8].starts_with(std::string(24, ' ') + "│    " + m28 + "   │")) << s[8];
    // 32 characters: the 32nd is replaced by the box side.
    EXPECT_TRUE(s[11].starts_with(std::string(24, ' ') + "│    " + m32.substr(0, 31) + "│")) << s[11];
    // 40 characters: 33 to 40 show right of the box, up to column 69.
    EXPECT_EQ(s[14], std::string(24, ' ') + "│    " + m40.substr(0, 31) + "│" + m40.substr(32) + std::string(11, ' '));
    EXPECT_TRUE(s[20].starts_with(std::string(24, ' ') + "│    ZERO" + std::string(27, ' ') + "│")) << "a zero byte ends the name";
    EXPECT_EQ(con::screen().row_text(1), std::string(80, ' '));
}

TEST(Menu, RedirectedStandardOutputKeepsBannerAndModelsOffTheScreen) {
    ScanRun run(drives({{1, "EMU 40G"}}));
    run.frontend.redirect_stdout(true);
    run.frontend.push_key(keys::Esc);
    run.run();
    const auto& s = run.waits.at(0);
    EXPECT_EQ(s[2].substr(0, 28), std::string(28, ' '));
    EXPECT_TRUE(s[5].starts_with(std::string(24, ' ') + "│   ║" + std::string(27, ' ') + "║   │"));
    EXPECT_NE(run.frontend.stdout_text().find("e-mail: surfscan@example.org\n10/12/2002EMU 40G"), std::string::npos);
}

TEST(Menu, UpAndDownMoveTheFrameAndStopAtTheEnds) {
    ScanRun run(drives({{1, "EMU 40G"}}));
    run.frontend.push_keys({keys::Up, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down,
                            keys::Down, keys::Esc});
    EXPECT_EQ(run.run(), 1);
    ASSERT_EQ(run.waits.size(), 9u);
    // After Up at position 1 the frame is still on 1; its cursor right of the corner.
    EXPECT_TRUE(run.waits[1][4].find("╔") != std::string::npos);
    // After six Downs the frame stands on 6 (rows 19-21) and nowhere else.
    const auto& at6 = run.waits[8];
    for (int row = 4; row <= 18; ++row) EXPECT_EQ(at6[row].find("═"), std::string::npos) << row;
    EXPECT_NE(at6[19].find("╔═══"), std::string::npos);
    EXPECT_NE(at6[21].find("╚═══"), std::string::npos);
    EXPECT_EQ(at6[22], std::string(24, ' ') + "└───" + std::string(29, ' ') + "───┘" + std::string(19, ' '));
    EXPECT_EQ(shell::menu_name, 6);
    // Position 1's frame column 57 was erased when position 2 was highlighted.
    EXPECT_TRUE(at6[5].starts_with(std::string(24, ' ') + "│    EMU 40G" + std::string(24, ' ') + "│"));
}

TEST(Menu, ALongModelLosesItsCharacterUnderTheFrameOnceItsFrameIsErased) {
    const std::string m28 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ12";
    ScanRun run(drives({{1, m28}}));
    run.frontend.push_keys({keys::Down, keys::Esc});
    run.run();
    // Framed, the right bar stands on its 28th character; erased, a blank does.
    EXPECT_EQ(run.waits[0][5], std::string(24, ' ') + "│   ║" + m28.substr(0, 27) + "║   │" + std::string(19, ' '));
    EXPECT_EQ(run.waits[1][5], std::string(24, ' ') + "│    " + m28.substr(0, 27) + "    │" + std::string(19, ' '));
}

TEST(Menu, ADriveThatStopsAnsweringAfterTheMenuIsNotScanned) {
    // Two commands (IDLE, IDENTIFY) for the menu's probe; the channel floats after them.
    ScanRun run(drives({{1, "EMU 40G"}}) + "[[drive.fault]]\nkind = \"vanish\"\nafter_commands = 2\n");
    run.frontend.push_keys({keys::Enter, keys::Esc});
    EXPECT_EQ(run.run(), 1);
    ASSERT_EQ(run.waits.size(), 2u);
    EXPECT_EQ(run.waits[0], run.waits[1]);
    EXPECT_EQ(shell::error, 1);
}

TEST(Menu, TheCursorStandsRightOfTheFramesLowerRightCorner) {
    ScanRun run(drives({}));
    int column = 0, row = 0;
    run.frontend.on_wait_key = [&](const platform::Screen& s) {
        column = s.cursor_column();
        row = s.cursor_row();
    };
    run.frontend.push_keys({keys::Down, keys::Down});
    run.run();
    EXPECT_EQ(column, 58);
    EXPECT_EQ(row, 3 * 3 + 3);
}

TEST(Menu, EnterOnAnEmptyPositionChangesNothing) {
    ScanRun run(drives({{1, "EMU 40G"}}));
    run.frontend.push_keys({keys::Down, keys::Enter, keys::Esc});
    EXPECT_EQ(run.run(), 1);
    ASSERT_EQ(run.waits.size(), 3u);
    EXPECT_EQ(run.waits[1], run.waits[2]);
    EXPECT_EQ(shell::error, 1);
    EXPECT_EQ(shell::menu_name, 2);
}

TEST(Menu, EnterProbesOnlyTheHighlightedPositionThenTheScanRedrawsTheMenu) {
    ScanRun run(drives({{1, "ONE"}, {4, "FOUR"}}));
    run.frontend.push_keys({keys::Down, keys::Down, keys::Down});
    run.frontend.push_keys({keys::Enter, keys::Esc, keys::Enter, keys::Esc});
    run.bus().clear_record();
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(shell::menu_name, 1) << "the scan ends on a fresh menu";
    // The first commands after the menu's probes: IDLE and IDENTIFY to position 4 alone.
    std::vector<int> identified;
    for (const auto& c : run.bus().commands())
        if (c.command == 0xEC) identified.push_back(c.position);
    EXPECT_EQ(identified, (std::vector<int>{1, 4, 4, 1, 4})) << "menu probe, Enter, menu probe again";
}

}  // namespace
