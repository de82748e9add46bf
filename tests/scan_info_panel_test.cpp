/*
 * Checks the four rows that scan::showideinfo draws from an array of 256 words, together with the
 * capacity it leaves in scan::cap1. The fixture attaches a scripted frontend, zeroes the words and
 * plants a model and a serial. A test then overrides single words, draws once and reads the screen
 * back as UTF-8 or as raw CP866 bytes.
 */
#include <gtest/gtest.h>

#include "ata/protocol.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/scripted_frontend.h"
#include "scan/info_panel.h"
#include "scan/state.h"

namespace {

class InfoPanel : public ::testing::Test {
protected:
    void SetUp() override {
        con::attach(&frontend);
        for (int k = 0; k < 256; ++k) info[k] = 0;
        set_text(27, 46, "EMU-2000 ATA 20.0GB");
        set_text(10, 19, "E0001");
    }
    void TearDown() override { con::attach(nullptr); }
    void set_text(int first, int last, std::string text) {
        text.resize(2 * (last - first + 1), ' ');
        // The first character goes into the high byte, so "E0" becomes 0x4530. The uint8_t casts
        // keep a character above 0x7F from sign-extending over its neighbour.
        for (int k = first; k <= last; ++k)
            info[k] = static_cast<int16_t>((uint8_t(text[2 * (k - first)]) << 8) | uint8_t(text[2 * (k - first) + 1]));
    }
    std::string row(int r) {
        std::string s = con::screen().row_text(r);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    platform::ScriptedFrontend frontend;
    int16_t info[256];
};

TEST_F(InfoPanel, FourRowsWithTwoBlanksAfterEachColon) {
    info[1] = 16383;
    // The row shows 16 heads, so the low byte 0x10 alone counts; the whole word would give 272.
    info[3] = 0x0110;
    info[6] = 63;
    // Negative as int16_t: the capacity must come out as 65536 + 32768 = 98304, where sign
    // extension would give 32768.
    info[60] = static_cast<int16_t>(0x8000);
    info[61] = 1;
    scan::showideinfo(info);
    std::string model_row = con::screen().row_text(1);
    EXPECT_EQ(model_row.substr(0, model_row.find("EMU")), "Модель:  ");
    EXPECT_EQ(cp866::to_utf8(con::screen().row_bytes(1)).size(), model_row.size());
    EXPECT_EQ(con::screen().row_bytes(1).substr(0, 49).back(), ' ') << "the model keeps its blank fill";
    EXPECT_EQ(con::screen().row_bytes(1).substr(9, 40), std::string("EMU-2000 ATA 20.0GB") + std::string(21, ' '));
    EXPECT_EQ(row(2), "Серийный номер:  E0001");
    EXPECT_EQ(row(3), "Цилиндpов:  16383   Головок:  16");
    EXPECT_EQ(static_cast<uint8_t>(con::screen().row_bytes(3)[6]), 0x70) << "Latin p";
    EXPECT_EQ(row(4), "Секторов на трек:  63   LBA:  98304");
    EXPECT_EQ(scan::cap1, 98304u);
    EXPECT_EQ(con::screen().cursor_column(), 1);
    EXPECT_EQ(con::screen().cursor_row(), 5);
}

TEST_F(InfoPanel, WordsAreTakenUnsigned) {
    info[1] = static_cast<int16_t>(0xFFFF);
    info[60] = static_cast<int16_t>(0xFFFF);
    info[61] = 0x0FFF;
    // Overwrites the first two characters of the serial, turning "E0001" into "12001".
    info[10] = 0x3132;
    info[27] = 0;  // a model whose first byte is zero shows nothing
    scan::showideinfo(info);
    EXPECT_EQ(row(1), "Модель:");
    EXPECT_TRUE(row(2) == "Серийный номер:  12001") << row(2);
    EXPECT_TRUE(row(3).starts_with("Цилиндpов:  65535   ")) << row(3);
    EXPECT_EQ(scan::cap1, 268435455u);
    EXPECT_NE(row(4).find("LBA:  268435455"), std::string::npos);
}

}  // namespace
