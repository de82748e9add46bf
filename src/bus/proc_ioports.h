// Reading /proc/ioports: which kernel driver, if any, has claimed a channel's eight registers.
// A driver that owns a channel would fight over its task file, so such a channel is left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bus {

struct IoportsEntry {
    uint32_t first = 0;
    uint32_t last = 0;
    std::string owner;  // "ata_piix", "0000:00:01.1", "PCI Bus 0000:00", ...
};

struct IoportsTable {
    std::vector<IoportsEntry> entries;
    // The kernel shows every range as 0000-0000 to a reader without CAP_SYS_ADMIN; such a table
    // cannot tell a free channel from a claimed one.
    bool addresses_hidden = false;
};

// Parses the text of /proc/ioports; lines that are not "first-last : owner" are skipped.
IoportsTable parse_ioports(std::string_view text);

// The owner of a range overlapping first..last that is a driver, not a bus or a PCI device
// entry (those only say where a device's ports lie); nullopt when no driver claims any of it.
std::optional<std::string> driver_claiming(const IoportsTable& table, uint32_t first, uint32_t last);

// The notice for a channel left alone because `driver` holds it.
std::string held_channel_notice(uint16_t base, const std::string& driver);

}  // namespace bus
