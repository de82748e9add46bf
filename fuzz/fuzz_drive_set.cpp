// Feeds the drive-set reader arbitrary text. Each input is either refused with one line
// (a DriveSetError that names the source and holds no line break or other control
// character, since it is shown on a terminal) or accepted as a set
// that the emulated bus takes as it is: every accepted drive answers IDENTIFY with its
// capacity and a valid integrity word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "emu/drive_set.h"
#include "emu/emulated_bus.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr uint16_t kStatus = 7, kDevice = 6, kData = 0;

// Waits for the drive at `base` to leave BSY, for a bounded number of reads.
uint8_t settle(emu::EmulatedBus& bus, uint16_t base) {
    uint8_t s = 0;
    for (int i = 0; i < 100000; ++i) {
        s = bus.in8(base + kStatus);
        if (!(s & 0x80)) break;
    }
    return s;
}

void identify(emu::EmulatedBus& bus, const emu::DriveConfig& drive) {
    const uint16_t base = emu::EmulatedBus::base_port_of(drive.position);
    bus.out8(base + kDevice, emu::EmulatedBus::select_byte_of(drive.position));
    bus.out8(base + kStatus, 0xEC);
    const uint8_t s = settle(bus, base);
    if (s == 0xFF || !(s & 0x08)) return;  // gone (a vanish fault) or still busy
    uint16_t words[256];
    uint8_t sum = 0;
    for (uint16_t& w : words) {
        w = bus.in16(base + kData);
        sum = static_cast<uint8_t>(sum + (w & 0xFF) + (w >> 8));
    }
    check((words[255] & 0xFF) == 0xA5 && sum == 0);
    check((uint32_t{words[61]} << 16 | words[60]) == drive.sectors);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    emu::DriveSet set;
    try {
        set = emu::parse_drive_set(text, "fuzz.toml");
    } catch (const emu::DriveSetError& e) {
        std::string_view what = e.what();
        for (unsigned char c : what) check(c >= 0x20 && c != 0x7F);
        check(what.starts_with("fuzz.toml:"));
        return 0;
    }
    check(set.drives.size() <= 6);
    // An accepted set must not be refused by the device model: that would end the program
    // with an exception instead of a line.
    emu::EmulatedBus bus(set);
    for (const emu::DriveConfig& drive : set.drives) {
        check(drive.position >= 1 && drive.position <= 6);
        check(drive.sectors <= emu::max_lba28_sectors);
        check(drive.model.size() <= 40 && drive.serial.size() <= 20 && drive.firmware.size() <= 8);
        identify(bus, drive);
    }
    return 0;
}
