// The emulated drive set: which drives sit at which channel positions, their identity, their
// defects and their faults. Read from a TOML drive-set file or taken from the built-in set.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

// The largest LBA capacity a 28-bit drive reports.
inline constexpr uint32_t max_lba28_sectors = 268435455;

enum class FaultKind {
    Hang,         // a command that reaches the sector leaves BSY set for ever
    DeviceFault,  // a command that reaches the sector ends with DF set
    RefuseWrite,  // WRITE SECTORS at the sector ends at once with ABRT, no data phase
    Vanish,       // after `after_commands` commands the whole channel floats
};

// `count` sectors from `lba` fail READ VERIFY with `error` in the Error register.
// A repairable sector verifies cleanly once written (the drive reallocates it).
struct Defect {
    uint32_t lba;
    uint32_t count = 1;
    uint8_t error;
    bool repairable = true;
};

struct Fault {
    FaultKind kind;
    uint32_t lba = 0;             // Hang, DeviceFault, RefuseWrite
    uint32_t after_commands = 0;  // Vanish
};

struct DriveConfig {
    int position;                         // 1..6, the menu's channel positions
    std::string model, serial, firmware;  // code page 866 bytes, one per IDENTIFY character
    uint32_t sectors;                     // 0..268435455
    std::optional<uint16_t> cylinders, heads, sectors_per_track;  // all three, or derived
    unsigned busy_reads = 1;  // Status reads that show BSY after each command
    bool dsc = true;          // false: commands end with 0x40/0x41 instead of 0x50/0x51
    double media_mb_s = 0;    // media rate for pacing, in 10^6 bytes a second; 0 = none
    std::vector<Defect> defects;
    std::vector<Fault> faults;
};

struct DriveSet {
    std::vector<DriveConfig> drives;
};

// what() is one line: "FILE:LINE: key 'x': problem" (or "FILE: problem" when no line applies).
struct DriveSetError : std::runtime_error {
    using runtime_error::runtime_error;
};

// Parses drive-set TOML; `source_name` names the text in error messages.
DriveSet parse_drive_set(std::string_view toml_text, const std::string& source_name);

// Reads and parses a drive-set file; a missing or unreadable file is a DriveSetError too.
DriveSet load_drive_set_file(const std::string& path);

// The drives a user meets with no settings.
DriveSet builtin_drive_set();

// Error register names a drive-set file may use, with their values.
std::optional<uint8_t> error_value_by_name(std::string_view name);

}  // namespace emu
