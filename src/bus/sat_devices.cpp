/*
 * Turns a comma-separated device list into one entry per position, and looks up one capability bit
 * in a process status text. Both functions work only on the text passed in and open nothing. An
 * unacceptable list ends in a BackendError, while a status text that cannot be parsed simply
 * yields false.
 */
#include "bus/sat_devices.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "bus/backend.h"
#include "bus/channels.h"
#include "bus/text.h"

namespace bus {

namespace {

constexpr int cap_sys_rawio = 17;

}  // namespace

std::vector<std::string> parse_device_list(std::string_view list) {
    std::vector<std::string> devices;
    for (;;) {
        const auto comma = list.find(',');
        // Empty pieces keep their place, so "a,,b" leaves position 2 empty; a trailing comma adds
        // one more empty entry, which counts towards the limit.
        devices.emplace_back(trim(list.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    if (devices.size() > static_cast<size_t>(position_count))
        throw BackendError("surfscan: SURFSCAN_DEVICES lists " + std::to_string(devices.size()) +
                           " entries, but there are only 6 positions");
    if (std::all_of(devices.begin(), devices.end(), [](const std::string& d) { return d.empty(); }))
        throw BackendError("surfscan: SURFSCAN_BUS=sat needs the devices to scan in SURFSCAN_DEVICES, e.g. /dev/sdb,,/dev/sdc");
    for (size_t i = 0; i < devices.size(); ++i)
        for (size_t j = i + 1; j < devices.size(); ++j)
            if (!devices[i].empty() && devices[i] == devices[j])
                throw BackendError("surfscan: SURFSCAN_DEVICES names " + devices[i] + " twice (positions " +
                                   std::to_string(i + 1) + " and " + std::to_string(j + 1) + ")");
    return devices;
}

bool has_raw_io_capability(std::string_view proc_status) {
    // The leading newline ties the match to the start of a line, so a line break must precede the
    // field.
    constexpr std::string_view key = "\nCapEff:";
    const auto at = proc_status.find(key);
    if (at == std::string_view::npos) return false;
    std::string_view value = trim(proc_status.substr(at + key.size(), proc_status.find('\n', at + 1) - at - key.size()));
    uint64_t caps = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), caps, 16);
    // The whole value must parse as hex; then 0x20000 passes, being bit 17.
    return ec == std::errc() && end == value.data() + value.size() && ((caps >> cap_sys_rawio) & 1);
}

}  // namespace bus
