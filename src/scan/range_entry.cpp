/*
 * Lets the user pick the scan range with the arrow keys. Showing the drive's identity first sets
 * cap1 to the capacity, and both prompts then use cap1 as the circle on which step_value moves.
 * The start is edited in ata::temp and copied to am, the end is edited in cy. Once both prompts
 * are over, cap1 changes meaning from a sector count to the last LBA, so nothing may step a value
 * after that.
 */
#include "scan/range_entry.h"

#include "ata/protocol.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/key_decoder.h"
#include "scan/info_panel.h"
#include "scan/state.h"

namespace scan {

namespace {

constexpr auto kStartPrompt = cp866::text(u8"Выберите начальный номер сектора в LBA:");
constexpr auto kEndPrompt = cp866::text(u8"\nВыберите конечный номер (0 - до конца):");
constexpr auto kRejected = cp866::text(u8"Невеpный ввод!                                ");  // Latin p
constexpr auto kNoSectors = cp866::text(u8"Накопитель не сообщает число секторов LBA: проверка невозможна");
// The trailing blanks wipe what a longer number or the rejection text left on the row.
constexpr const char* kValueFormat = "%lu (%lu Mb)              ";

constexpr int32_t kBigStep = 204800;  // 100 Mb
constexpr int32_t kSmallStep = 2048;  // 1 Mb
constexpr int kValueColumn = 42;

void show_value(int row, int32_t value) {
    con::gotoxy(kValueColumn, row);
    con::cprintf(kValueFormat, static_cast<uint32_t>(value), static_cast<uint32_t>(value) / 2048);
}

// Applies an arrow key to `value`; returns false for any other key.
bool apply_arrow(int key, int32_t& value) {
    switch (key) {
        case platform::bios_key::Up: value = step_value(value, kBigStep, cap1); return true;
        case platform::bios_key::Down: value = step_value(value, -kBigStep, cap1); return true;
        case platform::bios_key::Right: value = step_value(value, kSmallStep, cap1); return true;
        case platform::bios_key::Left: value = step_value(value, -kSmallStep, cap1); return true;
        default: return false;
    }
}

void start_prompt(int16_t& status) {
    // Drawing comes before the status test, so the value is on screen even when the prompt is left
    // at once.
    for (;;) {
        show_value(5, ata::temp);
        if (status != kRangeOpen) return;
        int key = con::bioskey(0);
        if (key == platform::bios_key::Esc)
            status = kRangeCancelled;
        else if (key == platform::bios_key::Enter)
            status = kRangeAccepted;
        else
            apply_arrow(key, ata::temp);
    }
}

void reject_end_value() {
    con::gotoxy(kValueColumn, 6);
    con::cprintf(kRejected.c_str());
    con::sleep(1);
    show_value(6, cy);
}

void end_prompt(int16_t& status) {
    for (;;) {
        show_value(6, cy);
        if (status != kRangeOpen) return;
        int key = con::bioskey(0);
        if (key == platform::bios_key::Esc) {
            status = kRangeCancelled;
        } else if (key == platform::bios_key::Enter) {
            // 0 stands for the end of the drive; any other end must lie above the start, so start
            // 2048 with end 2048 is rejected.
            if (cy == 0 || cy > am)
                status = kRangeAccepted;
            else
                reject_end_value();
        } else {
            apply_arrow(key, cy);
        }
    }
}

}  // namespace

int32_t step_value(int32_t value, int32_t step, uint32_t sectors) {
    // Unsigned addition wraps where signed overflow would be undefined.
    int32_t moved = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(step));
    // One turn of the circle: with 1000000 sectors, 900000 + 204800 = 1104800 becomes 104800.
    if (step > 0 && static_cast<uint32_t>(moved) >= sectors) moved = static_cast<int32_t>(static_cast<uint32_t>(moved) - sectors);
    if (step < 0 && moved < 0) moved = static_cast<int32_t>(static_cast<uint32_t>(moved) + sectors);
    // On a drive smaller than the step one turn of the circle is not enough: go on round it.
    if (sectors == 0) return 0;
    if (moved < 0 || static_cast<uint32_t>(moved) >= sectors) {
        // With 1000 sectors, 0 + 2048 is still 1048 after one turn, and the remainder gives 48.
        // Going down, 0 - 2048 leaves -48, which the next line lifts to 952.
        int64_t wrapped = (static_cast<int64_t>(value) + step) % static_cast<int64_t>(sectors);
        if (wrapped < 0) wrapped += sectors;
        moved = static_cast<int32_t>(wrapped);
    }
    return moved;
}

int16_t enter_range() {
    int16_t status = kRangeOpen;
    cy = 0;
    ata::temp = 0;
    con::clrscr();
    showideinfo(ata::dinfo);
    if (cap1 == 0) {
        con::gotoxy(1, 5);
        con::cprintf(kNoSectors.c_str());
        return kRangeNoSectors;
    }
    con::printf(kStartPrompt.c_str());
    start_prompt(status);
    // Reopens the status after Enter so that the second prompt reads keys; a cancelled status
    // stays, and end_prompt then draws once and returns.
    if (status != kRangeCancelled) status = kRangeOpen;
    am = ata::temp;
    con::printf(kEndPrompt.c_str());
    end_prompt(status);
    // An end of 0 turns a capacity of 1000000 into the last LBA 999999; a chosen end is itself the
    // last LBA.
    cap1 = cy != 0 ? static_cast<uint32_t>(cy) : cap1 - 1;
    return status;
}

}  // namespace scan
