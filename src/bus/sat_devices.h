// The SURFSCAN_DEVICES list and the checks made before any SAT device is opened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bus {

// The device of each position in order, "" for an empty one; at most six entries. Throws
// BackendError for more than six entries, a device named twice, or no device at all.
std::vector<std::string> parse_device_list(std::string_view list);

// Whether a /proc/self/status text shows CAP_SYS_RAWIO among the effective capabilities, which
// Linux requires for ATA PASS-THROUGH through SG_IO.
bool has_raw_io_capability(std::string_view proc_status);

}  // namespace bus
