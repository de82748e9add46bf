/*
 * Holds the variables that range entry and the scan loops share, and paints the progress map:
 * callers count sectors in kl, summa and rec, and a due cell turns these into one character,
 * clears them and moves on.
 */
#include "scan/state.h"

#include "platform/console.h"

namespace scan {

uint32_t cap1 = 0;
int32_t cy = 0;
int32_t am = 0;
uint32_t small = 0;
uint32_t kl = 0;
uint32_t summa = 0;
int16_t rec = 0;
uint32_t chs = 0;
int16_t xxx = 1;
int16_t yyy = 5;
int16_t zzz = 0;
const char* msg = nullptr;
char ch[11] = {};
int stream = -1;

namespace {
// cap1 / 1520, divided anew only when cap1 has changed: the rule runs once per block.
uint32_t sectors_per_cell() {
    // Both start at 0, which already fits cap1 = 0.
    static uint32_t divided_cap1 = 0;
    static uint32_t quotient = 0;
    if (cap1 != divided_cap1) {
        divided_cap1 = cap1;
        quotient = cap1 / kMapCells;
    }
    return quotient;
}
}

void next_cell() {
    xxx += 1;
    // 80 columns on rows 5 to 23 make the 1520 cells.
    if (xxx > 80) {
        xxx = 1;
        yyy += 1;
    }
}

void complete_due_cell() {
    // Below 1520 the quotient is 0, so each call completes a cell.
    if (kl < sectors_per_cell()) return;
    kl = 0;
    con::gotoxy(xxx, yyy);
    if (summa != 0)
        con::cprintf("B");
    else if (rec == 1)
        con::cprintf("R");
    else
        con::cprintf(kCellDone.c_str());
    rec = 0;
    next_cell();
    summa = 0;
}

void reset_scan_state() {
    cap1 = 0;
    cy = 0;
    am = 0;
    small = 0;
    kl = 0;
    summa = 0;
    rec = 0;
    chs = 0;
    xxx = 1;
    yyy = 5;
    zzz = 0;
    msg = nullptr;
    stream = -1;
}

}  // namespace scan
