/*
 * Turns the text of /proc/ioports into a flat list of ranges and finds a driver whose range
 * overlaps a channel's registers. The parser drops nesting, so a bus, a PCI function and the
 * driver inside it stand as separate entries in file order, and the search passes over the first
 * two by their owner strings. The caller needs to check addresses_hidden before searching, since
 * all-zero ranges overlap no channel.
 */
#include "bus/proc_ioports.h"

#include "bus/text.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace bus {

namespace {

bool parse_hex(std::string_view s, uint32_t& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
    // Trailing characters fail the end test, and a value beyond 32 bits sets ec.
    return ec == std::errc() && end == s.data() + s.size();
}

std::optional<IoportsEntry> parse_line(std::string_view line) {
    const auto colon = line.find(" : ");
    if (colon == std::string_view::npos) return std::nullopt;
    // Nested lines are indented, and from_chars accepts no leading space.
    const auto range = trim(line.substr(0, colon));
    const auto dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    IoportsEntry entry;
    if (!parse_hex(range.substr(0, dash), entry.first) || !parse_hex(range.substr(dash + 1), entry.last))
        return std::nullopt;
    entry.owner = std::string(trim(line.substr(colon + 3)));
    return entry;
}

// "0000:00:01.1": a PCI function's address, which owns the ranges of its BARs.
bool is_pci_address(std::string_view s) {
    if (s.size() != 12) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == 4 || i == 7) {
            if (c != ':') return false;
        } else if (i == 10) {
            if (c != '.') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool is_container(std::string_view owner) {
    return owner.starts_with("PCI Bus") || owner == "PCI conf1" || is_pci_address(owner);
}

// A name that modprobe can unload: lower-case letters, digits and '_', and not the name of a
// channel instance such as "ide0" or "ata1".
bool is_module_name(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    for (std::string_view instance : {"ide", "ata"}) {
        // "ide0" fails because only digits follow the prefix, while "ata_piix" passes on its
        // underscore and a bare "ide" on its length.
        if (s.size() > instance.size() && s.starts_with(instance) &&
            s.find_first_not_of("0123456789", instance.size()) == std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace

IoportsTable parse_ioports(std::string_view text) {
    IoportsTable table;
    bool any_address = false;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        const auto line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (auto entry = parse_line(line)) {
            any_address = any_address || entry->first != 0 || entry->last != 0;
            table.entries.push_back(std::move(*entry));
        }
    }
    // A table without entries does not count as hidden, and one nonzero bound is enough to keep
    // the flag clear.
    table.addresses_hidden = !table.entries.empty() && !any_address;
    return table;
}

std::optional<std::string> driver_claiming(const IoportsTable& table, uint32_t first, uint32_t last) {
    // Both ends are inclusive: for 0x1F0-0x1F7, an entry 0170-0177 fails on first <= e.last. An
    // overlapping container does not end the scan, so a driver listed after it is still found.
    for (const auto& e : table.entries)
        if (e.first <= last && first <= e.last && !is_container(e.owner)) return e.owner;
    return std::nullopt;
}

std::string held_channel_notice(uint16_t base, const std::string& driver) {
    // Sixteen bits give at most "0xFFFF", six characters and the zero byte.
    char port[8];
    std::snprintf(port, sizeof port, "0x%X", static_cast<unsigned>(base));
    const std::string how =
        is_module_name(driver) ? "unload it (modprobe -r " + driver + ")" : "unload the driver behind it";
    return "surfscan: channel " + std::string(port) + " is held by the kernel driver " + driver + "; " + how +
           " or use SURFSCAN_BUS=sat";
}

}  // namespace bus
