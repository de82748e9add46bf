// The sector rescan: a stretch of the range verified one sector at a time, each bad sector
// named, overwritten with zeros and verified again, and each sector that stays bad counted and
// logged.
#pragma once

namespace scan {

// Block mode (small > 200): am to am + 200. Tail mode: am to cap1, completing map cells.
// On return am + 200 is the first sector not verified.
void spec();

}  // namespace scan
