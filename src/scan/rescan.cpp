#include "scan/rescan.h"

#include "ata/protocol.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "scan/error_log.h"
#include "scan/error_table.h"
#include "scan/state.h"

namespace scan {

namespace {

constexpr auto kAnnounce = cp866::text(u8"\nПопытка испpавления дефекта:");  // Latin p
constexpr auto kRepaired = cp866::text(u8" Дефект испpавлен");
constexpr auto kNotRepaired = cp866::text(u8" Испpавление невозможно");

// One record for each table value the Error register equals, each test reading it anew.
void log_unrepaired_sector() {
    for (int i = 0; i < ata::kErrorCodeCount; ++i) {
        if (ata::error_register_is(ata::kErrorValues[i])) {
            msg = kErrorTexts[i].log_text.c_str();
            file();
        }
    }
}

// Writes zeros over the bad sector at the split LBA and verifies it again.
void repair_sector() {
    con::printf(kAnnounce.c_str());
    ata::write_sector();
    const uint8_t status = ata::verify_after_write(1);
    if (ata::drive_stopped()) return;
    if (ata::named_error(status) == ata::kNoErrorCode) {
        rec = 1;
        con::cprintf(kRepaired.c_str());
        return;
    }
    con::cprintf(kNotRepaired.c_str());
    log_unrepaired_sector();
    chs += 1;
    summa += 1;
    con::gotoxy(59, 1);
    con::cprintf("%lu", chs);
}

// Verifies sector am and repairs it when it fails with a named error.
void check_sector() {
    ata::split_lba(am);
    const int code = ata::named_error(ata::verify_sectors(1));
    if (ata::drive_stopped() || code == ata::kNoErrorCode) return;
    con::gotoxy(1, 3);
    con::cprintf(kErrorTexts[code].screen_format.c_str(), static_cast<uint32_t>(am));
    repair_sector();
}

}  // namespace

void spec() {
    const bool block_mode = small > 200;
    const uint32_t am2 = block_mode ? static_cast<uint32_t>(am) + 200 : cap1;
    while (static_cast<uint32_t>(am) <= am2) {
        if (con::kbhit()) {
            zzz = static_cast<int16_t>(con::getch());
            if (zzz == 27) break;
        }
        if (!block_mode) {
            complete_due_cell();
            kl += 1;
        }
        check_sector();
        if (ata::drive_stopped()) break;
        con::gotoxy(14, 1);
        con::cprintf("%lu", static_cast<uint32_t>(am));
        am = static_cast<int32_t>(static_cast<uint32_t>(am) + 1);
    }
    am = static_cast<int32_t>(static_cast<uint32_t>(am) - 200);
}

}  // namespace scan
