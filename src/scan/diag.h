// The surface scan of one drive: its identity, the choice of the LBA range, the block scan with
// its progress map, and the way back to the menu.
#pragma once

namespace scan {

// Scans the drive in ata::Hard1 / ata::Num1 whose IDENTIFY data are in ata::dinfo. Owns the
// screen until it has called `redraw_menu`, its last step.
void diag(void (*redraw_menu)());

}  // namespace scan
