// The drive-set file and the built-in drive set.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "emu/drive_set.h"
#include "emu/emulated_bus.h"
#include "emu_host.h"

namespace {

using emu::DriveSetError;
using emu::FaultKind;

// Feeds TOML text and data files to the drive-set loader and compares the resulting
// configurations, or the full text of the DriveSetError, with literal expectations. The refusals
// run as a table in which each row pairs an input with its complete message, so the expected line
// numbers depend on how many lines drive_with puts in front. The built-in set is checked both in
// its configuration data and, through an EmulatedBus and the Host helper, as a host sees it at the
// ports. The tests share no state and can run in any order. SURFSCAN_TEST_DATA must be defined by
// the build as the directory of the data files.
std::string data_file(const char* name) { return std::string(SURFSCAN_TEST_DATA) + "/" + name; }

TEST(EmuDriveSetFile, EveryKeyIsRead) {
    emu::DriveSet set = emu::load_drive_set_file(data_file("emu_sample_drives.toml"));
    // ASSERT rather than EXPECT, because a wrong count must end the test before drives[0] and
    // drives[1] are indexed.
    ASSERT_EQ(set.drives.size(), 2u);
    const emu::DriveConfig& a = set.drives[0];
    EXPECT_EQ(a.position, 1);
    EXPECT_EQ(a.model, "EMU 40G");
    EXPECT_EQ(a.serial, "E0001");
    EXPECT_EQ(a.firmware, "1.0");
    EXPECT_EQ(a.sectors, 78165360u);
    EXPECT_EQ(a.cylinders, 16383);
    EXPECT_EQ(a.heads, 16);
    EXPECT_EQ(a.sectors_per_track, 63);
    EXPECT_EQ(a.busy_reads, 3u);
    EXPECT_FALSE(a.dsc);
    EXPECT_DOUBLE_EQ(a.media_mb_s, 25.5);
    ASSERT_EQ(a.defects.size(), 2u);
    EXPECT_EQ(a.defects[0].lba, 1000u);
    EXPECT_EQ(a.defects[0].count, 4u);
    EXPECT_EQ(a.defects[0].error, 0x40);
    EXPECT_FALSE(a.defects[0].repairable);
    EXPECT_EQ(a.defects[1].count, 1u);
    EXPECT_EQ(a.defects[1].error, 0x41);
    EXPECT_TRUE(a.defects[1].repairable);
    ASSERT_EQ(a.faults.size(), 2u);
    EXPECT_EQ(a.faults[0].kind, FaultKind::Hang);
    EXPECT_EQ(a.faults[0].lba, 5000u);
    EXPECT_EQ(a.faults[1].kind, FaultKind::Vanish);
    EXPECT_EQ(a.faults[1].after_commands, 100u);

    const emu::DriveConfig& b = set.drives[1];
    // The explicit length of 7 keeps the trailing NUL, since a string built from the bare literal
    // would stop before it. The blank after the fourth byte is part of the model.
    EXPECT_EQ(b.model, std::string("\x84\xA8\xE1\xAA \x01\0", 7)) << "cp866 bytes, U+263A as 0x01, NUL kept";
    EXPECT_EQ(b.serial, "\x86");
    EXPECT_EQ(b.firmware, "");
    EXPECT_EQ(b.busy_reads, 1u);
    EXPECT_TRUE(b.dsc);
    // Geometry that is left out stays an empty optional, which is distinct from a configured zero.
    EXPECT_FALSE(b.cylinders.has_value());
    EXPECT_EQ(b.faults[0].kind, FaultKind::DeviceFault);
    EXPECT_EQ(b.faults[1].kind, FaultKind::RefuseWrite);
}

TEST(EmuDriveSetFile, ControlAndDeleteCharactersPassAsTheirBytes) {
    // The doubled backslashes leave the Unicode escapes for the TOML parser to decode. C++ itself
    // only turns the line ends and quotes into characters.
    auto set = emu::parse_drive_set(
        "[[drive]]\nposition = 2\nmodel = \"\\u0001\\u001B[2J\\u007F\\u2302\"\nserial = \"\"\nsectors = 1\n", "t.toml");
    // U+007F and U+2302 both end up as byte 0x7F, so the original character cannot be told from
    // the stored byte.
    EXPECT_EQ(set.drives[0].model, "\x01\x1B[2J\x7F\x7F");
}

TEST(EmuDriveSetFile, AnEmptyFileIsAnEmptySet) {
    // Text with only a comment is valid and yields no drives. It is not reported as a missing
    // drive table.
    EXPECT_TRUE(emu::parse_drive_set("# nothing here\n", "t.toml").drives.empty());
}

// One refused input: a label for the test output, the TOML text, and the entire expected message
// including file name, line and key.
struct BadFile {
    const char* what;
    std::string text;
    std::string message;
};

std::string drive_with(const std::string& extra) {
    return "[[drive]]\nposition = 1\nmodel = \"M\"\nserial = \"S\"\nsectors = 1000\n" + extra;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadFile.
// Failures then show the label instead of a dump of the object's bytes.
void PrintTo(const BadFile& k, std::ostream* os) { *os << k.what; }

class EmuDriveSetErrors : public ::testing::TestWithParam<BadFile> {};

TEST_P(EmuDriveSetErrors, AreRefusedWithFileLineAndKey) {
    const BadFile& k = GetParam();
    try {
        emu::parse_drive_set(k.text, "drives.toml");
        // Reached only when the parser throws nothing. An exception of another type passes the
        // handler below and GoogleTest reports it as a failure.
        FAIL() << "accepted: " << k.what;
    } catch (const DriveSetError& e) {
        EXPECT_EQ(std::string(e.what()), k.message) << k.what;
        // Keeps a row from expecting a message of several lines. In the syntax row the offending
        // line end appears as a backslash and an n, not as a real line break.
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EmuDriveSetErrors, ::testing::Values(
    BadFile{"syntax", "[[drive]]\nposition = \n", "drives.toml:2: TOML syntax error: Error while parsing key-value pair: expected value, saw '\\n'"},
    BadFile{"unknown top-level key", "drives = 1\n", "drives.toml:1: key 'drives': unknown key"},
    BadFile{"unknown drive key", drive_with("colour = \"red\"\n"), "drives.toml:6: key 'drive.colour': unknown key"},
    BadFile{"wrong type", "[[drive]]\nposition = \"1\"\n", "drives.toml:2: key 'drive.position': expected an integer, found a string"},
    BadFile{"position range", "[[drive]]\nposition = 7\n", "drives.toml:2: key 'drive.position': 7 is outside 1 to 6"},
    BadFile{"missing key", "[[drive]]\nposition = 1\nmodel = \"M\"\n", "drives.toml:1: key 'drive.serial': missing"},
    BadFile{"too many sectors", "[[drive]]\nposition = 1\nmodel = \"M\"\nserial = \"S\"\nsectors = 268435456\n",
            "drives.toml:5: key 'drive.sectors': 268435456 is outside 0 to 268435455"},
    BadFile{"model too long", "[[drive]]\nposition = 1\nmodel = \"" + std::string(41, 'x') + "\"\n",
            "drives.toml:3: key 'drive.model': 41 characters, at most 40 fit"},
    BadFile{"character without a byte", "[[drive]]\nposition = 1\nmodel = \"\u20AC\"\n",
            "drives.toml:3: key 'drive.model': character U+20AC has no code page 866 byte"},
    BadFile{"two drives on one position", drive_with("") + drive_with(""),
            "drives.toml:7: key 'drive.position': position 1 is already taken by the drive at line 1"},
    BadFile{"partial geometry", drive_with("heads = 4\n"),
            "drives.toml:1: key 'drive.cylinders': missing: cylinders, heads and sectors_per_track go together"},
    BadFile{"defect past capacity", drive_with("[[drive.defect]]\nlba = 998\ncount = 3\nerror = \"UNC\"\n"),
            "drives.toml:7: key 'drive.defect.lba': sectors 998 to 1000 lie past the capacity of 1000 sectors"},
    BadFile{"defect count 0", drive_with("[[drive.defect]]\nlba = 5\ncount = 0\nerror = \"UNC\"\n"),
            "drives.toml:8: key 'drive.defect.count': 0 is outside 1 to 268435455"},
    BadFile{"unknown error name", drive_with("[[drive.defect]]\nlba = 5\nerror = \"BAD\"\n"),
            "drives.toml:8: key 'drive.defect.error': unknown error name 'BAD' (MED NM ABRT MCR IDNF MC UNC ICRC, or a byte value)"},
    BadFile{"error byte range", drive_with("[[drive.defect]]\nlba = 5\nerror = 256\n"),
            "drives.toml:8: key 'drive.defect.error': 256 is outside 0 to 255"},
    BadFile{"overlapping defects", drive_with("[[drive.defect]]\nlba = 5\ncount = 3\nerror = 1\n[[drive.defect]]\nlba = 7\nerror = 1\n"),
            "drives.toml:10: key 'drive.defect.lba': overlaps the defect at line 6"},
    BadFile{"defect written as a value", drive_with("defect = 5\n"),
            "drives.toml:6: key 'drive.defect': expected an array of tables ([[drive.defect]])"},
    BadFile{"unknown fault kind", drive_with("[[drive.fault]]\nkind = \"fire\"\n"),
            "drives.toml:7: key 'drive.fault.kind': unknown fault kind 'fire' (hang, device-fault, refuse-write, vanish)"},
    BadFile{"fault without its sector", drive_with("[[drive.fault]]\nkind = \"hang\"\n"),
            "drives.toml:6: key 'drive.fault.lba': missing"},
    BadFile{"vanish with a sector", drive_with("[[drive.fault]]\nkind = \"vanish\"\nlba = 3\n"),
            "drives.toml:8: key 'drive.fault.lba': not used by a vanish fault"},
    BadFile{"fault past capacity", drive_with("[[drive.fault]]\nkind = \"refuse-write\"\nlba = 1000\n"),
            "drives.toml:8: key 'drive.fault.lba': sector 1000 lies past the capacity of 1000 sectors"},
    BadFile{"negative rate", drive_with("media_mb_s = -1\n"),
            "drives.toml:6: key 'drive.media_mb_s': value is outside 0.000000 to 100000.000000"}));

TEST(EmuDriveSetFile, AFileNamesItselfInItsErrors) {
    std::string path = data_file("emu_bad_drives.toml");
    try {
        emu::load_drive_set_file(path);
        FAIL();
    } catch (const DriveSetError& e) {
        // The prefix is the path exactly as passed in, directories included. Sector 999 still fits
        // and 1000 does not, so a defect that is only partly inside is refused as well.
        EXPECT_EQ(std::string(e.what()), path + ":8: key 'drive.defect.lba': sectors 999 to 1000 lie past the capacity of 1000 sectors");
    }
}

TEST(EmuDriveSetFile, AMissingFileIsADriveSetError) {
    std::string path = data_file("no_such_file.toml");
    try {
        emu::load_drive_set_file(path);
        FAIL();
    } catch (const DriveSetError& e) {
        // No line number follows the path, because nothing was parsed. The text in parentheses is
        // the system's wording for a file that does not exist.
        EXPECT_EQ(std::string(e.what()), path + ": cannot open the drive-set file (No such file or directory)");
    }
}

// ---- The built-in set ----

TEST(EmuBuiltinSet, FourDrivesOnPositionsOneToFour) {
    emu::DriveSet set = emu::builtin_drive_set();
    std::set<int> positions;
    for (const auto& d : set.drives) positions.insert(d.position);
    EXPECT_EQ(positions, (std::set<int>{1, 2, 3, 4}));

    emu::EmulatedBus bus(set);
    for (int p = 1; p <= 4; ++p) {
        auto words = emu_test::Host{bus, p}.identify();
        // Word 27 is the first word of the model. Two blanks, 0x2020, are what the padding leaves
        // there when the name is empty.
        EXPECT_NE(words[27], 0x2020) << "position " << p << " has a model name";
    }
    // Read directly rather than through identify: 0xFF has BSY set, so settle would poll up to its
    // limit of 100000 reads.
    EXPECT_EQ(bus.in8(0x107), 0xFF) << "positions 5 and 6 are empty";
}

TEST(EmuBuiltinSet, TheFirstDriveShowsEveryOutcomeInCellsOfTheirOwn) {
    emu::DriveSet set = emu::builtin_drive_set();
    const emu::DriveConfig& first = set.drives[0];
    ASSERT_EQ(first.position, 1);

    // Time to pass over the whole drive at the configured rate, with 512 bytes a sector. The
    // factor 512.0 moves the product into double, where it cannot wrap at 32 bits. At 25 MB/s, 60
    // seconds correspond to about 2.93 million sectors.
    double seconds = first.sectors * 512.0 / (first.media_mb_s * 1e6);
    EXPECT_GT(seconds, 50);
    EXPECT_LT(seconds, 70);

    std::set<uint8_t> errors;
    bool repairable = false, unrepairable = false;
    for (const auto& d : first.defects) {
        errors.insert(d.error);
        (d.repairable ? repairable : unrepairable) = true;
    }
    // Each of the eight error bits must occur as a value of its own; a combination such as 0x41
    // does not count for 0x40 or 0x01.
    for (uint8_t named : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}) EXPECT_TRUE(errors.count(named)) << int(named);
    // Clearing the lowest set bit leaves something only if two or more bits were set: 0x41 gives
    // 0x40, while 0x40 gives 0.
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](uint8_t e) { return e && (e & (e - 1)); }))
        << "a value that names no error";
    EXPECT_TRUE(repairable);
    EXPECT_TRUE(unrepairable);

    // A map cell holds whole blocks of 200 sectors: ceil(q / 200) of them.
    uint32_t q = first.sectors / 1520;
    // Integer rounding up to a multiple of 200: 1000 stays 1000 and 1001 becomes 1200. The drive
    // must hold at least 1520 sectors, or the cell size is 0 and the divisions below fail.
    uint32_t cell = (q + 199) / 200 * 200;
    std::set<uint32_t> cells_of_clusters;
    std::set<uint32_t> all_cells;
    for (const auto& d : first.defects) {
        uint32_t c = d.lba / cell;
        // Compares the cells of the first and last sector, so count must be at least 1. With cells
        // of 1200, lba 1198 and count 4 would end at 1201, in the next cell.
        EXPECT_EQ(c, (d.lba + d.count - 1) / cell) << "defect at " << d.lba << " stays in one cell";
        EXPECT_GT(d.lba % cell, 100u) << "away from the cell's start, so no block drift moves it";
        all_cells.insert(c);
    }
    // Defects that share a cell count once here, so this asks for 15 different cells, not 15
    // defects.
    EXPECT_GE(all_cells.size(), 15u);
}

TEST(EmuBuiltinSet, OneDriveWithoutDscOneSmallAndTheHangOnlyOnPositionFour) {
    emu::DriveSet set = emu::builtin_drive_set();
    int without_dsc = 0, small = 0;
    for (const auto& d : set.drives) {
        without_dsc += !d.dsc;
        // Fewer than 1520 sectors makes the sectors / 1520 quotient 0, the case the first drive
        // must not be in.
        small += d.sectors < 1520;
        for (const auto& f : d.faults) {
            if (f.kind == FaultKind::Hang) {
                // This only rules out a hang elsewhere and would also pass with no hang at all.
                // The check on position 4 after the loop demands that one exists.
                EXPECT_EQ(d.position, 4);
            }
        }
    }
    EXPECT_EQ(without_dsc, 1);
    EXPECT_EQ(small, 1);
    // Looked up by position, so the test does not depend on the order of the drives. A drive on
    // position 4 must exist for the result to be dereferenced.
    const auto& last = *std::find_if(set.drives.begin(), set.drives.end(), [](const auto& d) { return d.position == 4; });
    ASSERT_FALSE(last.faults.empty());
    EXPECT_EQ(last.faults[0].kind, FaultKind::Hang);
}

}  // namespace
