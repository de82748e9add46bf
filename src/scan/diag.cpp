/*
 * Runs one surface scan, from the choice of range to the return to the menu. Unless enter_range
 * reports kRangeNoSectors, diag draws the map and block_loop moves am towards cap1 in steps of
 * 200. The steps share the position, the map cursor and the last key through globals, so the
 * screen is opened before the loop and the state reset after the final Enter.
 */
#include "scan/diag.h"

#include "ata/protocol.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "scan/error_log.h"
#include "scan/range_entry.h"
#include "scan/rescan.h"
#include "scan/state.h"

namespace scan {

namespace {

constexpr auto kCellOpen = cp866::text(u8"▓");
constexpr auto kHeader = cp866::text(u8"ТЕКУЩЕЕ LBA: 0           КОНЕЧНОЕ LBA: %lu ; ОШИБКИ:     ");
constexpr auto kDriveStopped =
    cp866::text(u8"Накопитель перестал отвечать: проверка прекращена");

// The log emptied, the map all "▓", the header with the end limit and the count.
void open_scan_screen() {
    // Drops an earlier key, so a leftover 13 cannot end wait_for_enter at once.
    zzz = 0;
    empty_error_log();
    con::clrscr();
    con::gotoxy(1, kMapFirstRow);
    for (xxx = 0; xxx < kMapCells; ++xxx) con::cprintf(kCellOpen.c_str());
    xxx = 1;
    con::gotoxy(1, 1);
    con::cprintf(kHeader.c_str(), cap1);
    con::gotoxy(59, 1);
    con::cprintf("%lu", chs);
}

// Verifies the range block by block; failed blocks and the tail go to the sector rescan.
void block_loop(int16_t status) {
    // am is signed; the cast keeps LBAs from 2147483648 up from comparing as negative.
    while (static_cast<uint32_t>(am) <= cap1) {
        if (con::kbhit()) {
            zzz = static_cast<int16_t>(con::getch());
            if (zzz == 27) return;
        }
        if (status == kRangeCancelled) return;
        status = kRangeOpen;
        small = cap1 - static_cast<uint32_t>(am);
        // With cap1 1000, blocks start at 0, 200, 400 and 600; at 800 small is 200 and spec takes
        // the rest.
        if (small <= 200) {
            spec();
            return;
        }
        complete_due_cell();
        ata::split_lba(am);
        const uint8_t result = ata::verify_sectors(200);
        if (ata::drive_stopped()) return;
        if (ata::named_error(result) != ata::kNoErrorCode) spec();
        if (ata::drive_stopped()) return;
        kl += 200;
        // Column 14 holds the 0 of kHeader, after 13 characters of label.
        con::gotoxy(14, 1);
        con::cprintf("%lu", static_cast<uint32_t>(am));
        am = static_cast<int32_t>(static_cast<uint32_t>(am) + 200);
    }
}

// A drive that stopped answering ends the scan; row 2 says so.
void report_stopped_drive() {
    if (!ata::drive_stopped()) return;
    con::gotoxy(1, 2);
    con::cprintf(kDriveStopped.c_str());
}

void fill_rest_of_map() {
    while (yyy <= kMapLastRow) {
        con::gotoxy(xxx, yyy);
        con::cprintf(kCellDone.c_str());
        next_cell();
    }
}

void wait_for_enter() {
    while (zzz != 13) zzz = static_cast<int16_t>(con::getch());
}

void reset_after_scan() {
    am = 0;
    ata::d = ata::c = ata::b = ata::a = 0;
    ata::Hard1 = 0;
    ata::Num1 = 0;
    xxx = 1;
    yyy = 5;
    chs = 0;
    summa = 0;
    kl = 0;
    rec = 0;
}

}  // namespace

void diag(void (*redraw_menu)()) {
    // A stop flag left from an earlier scan would end block_loop after its first verify.
    ata::clear_drive_stopped();
    const int16_t status = enter_range();
    if (status == kRangeNoSectors) {
        zzz = 0;
    } else {
        open_scan_screen();
        block_loop(status);
        report_stopped_drive();
        fill_rest_of_map();
    }
    wait_for_enter();
    con::clrscr();
    reset_after_scan();
    redraw_menu();
}

}  // namespace scan
