// Input that no keyboard sends and drive-set files that no one should write: the cases the
// fuzzers in fuzz/ found, kept here so that they stay mended.
#include <gtest/gtest.h>

#include <string>

#include "emu/drive_set.h"
#include "platform/key_decoder.h"

namespace {

using platform::decode_key_bytes;
namespace bios_key = platform::bios_key;

TEST(HardenKeys, OverlongCsiNumbersNameNoKeyAndTheNextKeyStillArrives) {
    // Sixteen digits used to overflow the parameter's int.
    EXPECT_EQ(decode_key_bytes("\x1b[5555555555555555~\x1b[A"), std::vector<uint16_t>{bios_key::Up});
    EXPECT_EQ(decode_key_bytes("\x1b[2147483648;5~x"), std::vector<uint16_t>{0x2D78});
    // Leading zeros keep the number it names.
    EXPECT_EQ(decode_key_bytes("\x1b[0000000003~"), std::vector<uint16_t>{bios_key::Delete});
}

std::string refusal(const std::string& toml) {
    try {
        emu::parse_drive_set(toml, "set.toml");
    } catch (const emu::DriveSetError& e) {
        return e.what();
    }
    return "(accepted)";
}

// The refusal is one line without a control character: it is printed on the terminal.
void expect_printable_line(const std::string& line) {
    for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "byte " << int(c) << " in: " << line;
    EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos) << line;  // C1 CSI in UTF-8
}

TEST(HardenDriveSet, RefusalsQuotingTheFilesBytesStayOnePrintableLine) {
    struct Case {
        const char* toml;
        const char* shown;  // how the quoted bytes appear in the line
    };
    const Case cases[] = {
        {"l=f\rz", "\\x0D"},                                              // a parser description
        {"\"a\\u001b[2Jb\" = 1", "a\\x1B[2Jb"},                           // an unknown key
        {"[[drive]]\nposition = 1\nmodel = \"M\"\nserial = \"S\"\nsectors = 10\n"
         "[[drive.defect]]\nlba = 1\nerror = \"U\\u0007\\u009b1m\"\n",
         "U\\x07\\xC2\\x9B1m"},                                           // an unknown error name
        {"[[drive]]\nposition = 1\nmodel = \"M\"\nserial = \"S\"\nsectors = 10\n"
         "[[drive.fault]]\nkind = \"hang\\nX\"\nlba = 1\n",
         "hang\\x0AX"},                                                   // an unknown fault kind
    };
    for (const Case& c : cases) {
        std::string line = refusal(c.toml);
        SCOPED_TRACE(line);
        EXPECT_TRUE(line.starts_with("set.toml:")) << line;
        expect_printable_line(line);
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    }
}

TEST(HardenDriveSet, PrintableTextOutsideAsciiIsKeptAsItIs) {
    std::string line = refusal("[[drive]]\nposition = 1\nmodel = \"M\"\nserial = \"S\"\nsectors = 10\n"
                               "[[drive.fault]]\nkind = \"зависание\"\nlba = 1\n");
    EXPECT_NE(line.find("'зависание'"), std::string::npos) << line;
}

}  // namespace
