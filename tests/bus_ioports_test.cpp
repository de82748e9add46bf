/*
 * Checks how the text of a kernel port table becomes a decision on which channels may be used.
 * parse_ioports turns the text into a table, and plan_channels reduces that to three usable flags
 * plus a notice for each held channel. The sample files cover whole tables, while the short inline
 * texts cover range edges and malformed lines.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bus/direct_ports.h"
#include "bus/proc_ioports.h"

namespace {

using bus::parse_ioports;
using bus::plan_channels;

// A missing file fails the test by name but does not stop it: the function then returns an empty
// string.
std::string sample(const std::string& name) {
    std::ifstream file(std::string(SURFSCAN_TEST_DATA) + "/" + name);
    EXPECT_TRUE(file) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct SampleCase {
    const char* file;
    std::array<bool, 3> usable;  // 0x1F0, 0x170, 0x100
    std::vector<std::string> notices;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SampleCase; failures then show the file name.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

class IoportsSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(IoportsSample, ChannelsHeldByADriverAreLeftAloneWithANotice) {
    const auto& c = GetParam();
    const auto table = parse_ioports(sample(c.file));
    EXPECT_FALSE(table.addresses_hidden);
    const auto plan = plan_channels(table);
    EXPECT_EQ(plan.usable, c.usable);
    EXPECT_EQ(plan.notices, c.notices);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, IoportsSample,
    ::testing::Values(
        SampleCase{"ioports_piix.txt",
                   {false, false, true},
                   {"surfscan: channel 0x1F0 is held by the kernel driver ata_piix; unload it (modprobe -r ata_piix) "
                    "or use SURFSCAN_BUS=sat",
                    "surfscan: channel 0x170 is held by the kernel driver ata_piix; unload it (modprobe -r ata_piix) "
                    "or use SURFSCAN_BUS=sat"}},
        // The controller's ranges belong to its PCI function only: no driver is bound to it.
        SampleCase{"ioports_pci_only.txt", {true, true, true}, {}},
        SampleCase{"ioports_none.txt", {true, true, true}, {}}),
    [](const auto& info) {
        std::string name = info.param.file;
        // Drops "ioports_" (8 characters) and ".txt" (4). For "ioports_piix.txt", 16 characters
        // long, this is substr(8, 4), "piix". The dot has to go because test names allow only
        // letters, digits and underscores.
        return name.substr(8, name.size() - 12);
    });

TEST(Ioports, AnUnprivilegedViewIsRecognisedAsHidingTheAddresses) {
    EXPECT_TRUE(parse_ioports(sample("ioports_hidden.txt")).addresses_hidden);
    EXPECT_FALSE(parse_ioports(sample("ioports_piix.txt")).addresses_hidden);
    EXPECT_FALSE(parse_ioports("").addresses_hidden);
}

TEST(Ioports, AnyClaimOnOneOfTheEightRegistersHoldsTheChannel) {
    struct Case {
        const char* text;
        std::optional<std::string> holder;  // of 0x1F0-0x1F7
    };
    // 01f7-01f7 and 01e0-01f0 each share a single register with the channel and still hold it,
    // while 01f8 and 01ef miss it by one. A PCI address as the owner is no driver, but a driver
    // nested below it counts.
    const Case cases[] = {
        {"01f0-01f7 : ide0\n", "ide0"},
        {"0000-0cf7 : PCI Bus 0000:00\n  01f0-01f7 : 0000:00:1f.1\n    01f0-01f7 : libata\n", "libata"},
        {"01f7-01f7 : pata_legacy\n", "pata_legacy"},
        {"01e0-01f0 : pnp 00:05\n", "pnp 00:05"},
        {"01f8-01ff : pata_legacy\n01e8-01ef : pata_legacy\n", std::nullopt},
        {"01f0-01f7 : 0000:00:1f.1\n", std::nullopt},
        {"garbage line\n01f0-zz : ata_piix\n01f0 01f7 : ata_piix\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bus::driver_claiming(parse_ioports(c.text), 0x1F0, 0x1F7), c.holder) << c.text;
}

TEST(Ioports, TheNoticeOffersModprobeOnlyForAModuleName) {
    EXPECT_EQ(bus::held_channel_notice(0x170, "pata_it8213"),
              "surfscan: channel 0x170 is held by the kernel driver pata_it8213; unload it (modprobe -r pata_it8213) "
              "or use SURFSCAN_BUS=sat");
    // These holders are not offered for unloading, yet the notice must still name them.
    for (const char* instance : {"ide1", "ata2"}) {
        const auto notice = bus::held_channel_notice(0x170, instance);
        EXPECT_EQ(notice.find("modprobe"), std::string::npos) << notice;
        EXPECT_NE(notice.find(std::string("driver ") + instance + ";"), std::string::npos) << notice;
    }
}

}  // namespace
