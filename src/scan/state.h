// The variables a surface scan shares, and the rule that completes cells of the progress map.
// The LBA split (a, b, c, d, temp) and the repair data (talvo) live with the protocol.
#pragma once

#include <cstdint>

#include "platform/cp866.h"

namespace scan {

// During range entry the drive's sector count; afterwards the last LBA the scan verifies.
extern uint32_t cap1;
// The end value while range entry's second prompt is open (0: the drive's last sector).
extern int32_t cy;
// The current LBA: the block that diag verifies, or the sector that spec verifies.
extern int32_t am;
// cap1 - am before each block; 200 or less sends the rest of the range to the tail rescan.
extern uint32_t small;
// Sectors counted toward the map cell being filled.
extern uint32_t kl;
// Sectors left unrepaired in the map cell being filled.
extern uint32_t summa;
// 1 once a sector of the map cell being filled was repaired.
extern int16_t rec;
// Sectors of this scan left unrepaired.
extern uint32_t chs;
// Column and row of the next map cell.
extern int16_t xxx;
extern int16_t yyy;
// Character code of the last key taken with getch during the scan.
extern int16_t zzz;
// The log text of the record that file() appends next.
extern const char* msg;
// The decimal digits of am while file() writes a record.
extern char ch[11];
// The error log while it is open (a file descriptor, -1 when closed).
extern int stream;

inline constexpr int kMapCells = 1520;
inline constexpr int kMapFirstRow = 5;
inline constexpr int kMapLastRow = 23;
// A completed map cell with no sector repaired or left bad; when a scan ends, the cells it did
// not reach are drawn so too.
inline constexpr auto kCellDone = cp866::text(u8"█");

// Completes the cell at (xxx, yyy) when kl has reached cap1 / 1520 sectors: "B" when a sector of
// it stayed bad, "R" when one was repaired, else "█".
void complete_due_cell();
// Advances (xxx, yyy) to the next cell.
void next_cell();

// Puts every scan variable back to its value at program start.
void reset_scan_state();

}  // namespace scan
