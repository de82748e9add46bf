/*
 * Draws the drive menu, probes the six positions and runs the key loop. menu_name is the state
 * that ties it together: the arrow keys change it, init moves the frame to it, and Enter looks up
 * its channel to identify the drive and start a scan. The scan is given load as an argument, which
 * rebuilds the whole screen and puts the highlight back on position 1.
 */
#include "shell/menu.h"

#include "ata/protocol.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/key_decoder.h"
#include "scan/diag.h"

namespace shell {

const ChannelPosition kPositions[kPositionCount] = {
    {0x1F0, ata::kSelectDevice0}, {0x1F0, ata::kSelectDevice1},
    {0x170, ata::kSelectDevice0}, {0x170, ata::kSelectDevice1},
    {0x100, ata::kSelectDevice0}, {0x100, ata::kSelectDevice1},
};

int16_t menu_name = 1;
int16_t error = 0;

namespace {

// A contact address on an example domain: it must end before column 29 of row 2.
constexpr const char* kContactAddress = "surfscan@example.org";
constexpr const char* kReleaseDate = "10/12/2002";

constexpr auto kBoxTop = cp866::text(u8"┌───                             ───┐");
constexpr auto kBoxSide = cp866::text(u8"│                                   │");
constexpr auto kBoxBottom = cp866::text(u8"└───                             ───┘");
constexpr auto kBoxBar = cp866::text(u8"│");
constexpr auto kFrameTop = cp866::text(u8"╔═══════════════════════════╗");
constexpr auto kFrameSide = cp866::text(u8"║");
constexpr auto kFrameBottom = cp866::text(u8"╚═══════════════════════════╝");
// As wide as the frame, columns 29 to 57.
constexpr const char* kFrameBlank = "                             ";  // 29 blanks

constexpr int kBoxLeft = 25;
constexpr int kModelColumn = 30;
constexpr int kBoxRightColumn = 61;
constexpr int kFrameLeft = 29;
constexpr int kFrameRight = 57;

// Each position owns three rows: frame top, model name, frame bottom. Position 1 takes rows 4 to 6
// and position 6 rows 19 to 21, which fills the box exactly.
int model_row(int p) { return 3 * p + 2; }

void draw_banner() {
    con::printf("\n");
    con::printf("e-mail: %s\n", kContactAddress);
    con::printf("%s", kReleaseDate);
}

void draw_box() {
    con::gotoxy(kBoxLeft, 3);
    con::cprintf(kBoxTop.c_str());
    for (int row = 4; row <= 21; ++row) {
        con::gotoxy(kBoxLeft, row);
        con::cprintf(kBoxSide.c_str());
    }
    con::gotoxy(kBoxLeft, 22);
    con::cprintf(kBoxBottom.c_str());
}

// Probes position p; its model name is shown as soon as the drive has answered.
void probe_position(int p) {
    const ChannelPosition& pos = kPositions[p - 1];
    con::gotoxy(kModelColumn, model_row(p));
    ata::start(pos.base, pos.select);
    error = ata::getideinfo(pos.base, ata::dinfo, pos.select);
    if (error == 0) con::printf("%s", ata::totext(ata::dinfo, ata::kIdModelFirst, ata::kIdModelLast));
    // A model name of more than 31 characters runs from column 30 over the box's right edge at
    // column 61, so the bar is drawn again after it.
    con::gotoxy(kBoxRightColumn, model_row(p));
    con::cprintf(kBoxBar.c_str());
}

// On the middle row only the two side columns are blanked, which keeps the model name between
// them.
void erase_frame(int p) {
    con::gotoxy(kFrameLeft, 3 * p + 1);
    con::cprintf(kFrameBlank);
    con::gotoxy(kFrameLeft, 3 * p + 2);
    con::cprintf(" ");
    con::gotoxy(kFrameRight, 3 * p + 2);
    con::cprintf(" ");
    con::gotoxy(kFrameLeft, 3 * p + 3);
    con::cprintf(kFrameBlank);
}

void draw_frame(int p) {
    con::gotoxy(kFrameLeft, 3 * p + 1);
    con::cprintf(kFrameTop.c_str());
    con::gotoxy(kFrameLeft, 3 * p + 2);
    con::cprintf(kFrameSide.c_str());
    con::gotoxy(kFrameRight, 3 * p + 2);
    con::cprintf(kFrameSide.c_str());
    con::gotoxy(kFrameLeft, 3 * p + 3);
    con::cprintf(kFrameBottom.c_str());
}

// Enter: identify the highlighted drive once more and scan it if it answers.
void choose_highlighted() {
    const ChannelPosition& pos = kPositions[menu_name - 1];
    // ata::dinfo still holds the last position that answered during load, and range entry reads
    // the identity from there, so the highlighted drive has to be identified again before the
    // scan.
    ata::start(pos.base, pos.select);
    error = ata::getideinfo(pos.base, ata::dinfo, pos.select);
    if (error == 0) scan::diag(load);
}

}  // namespace

void load() {
    menu_name = 1;
    // The repair writes these words to the bad sector, so they must be zero before a scan.
    for (uint16_t& word : ata::talvo) word = 0;
    con::clrscr();
    draw_banner();
    draw_box();
    for (int p = 1; p <= kPositionCount; ++p) probe_position(p);
    draw_frame(menu_name);
}

void init() {
    // Erasing both neighbours saves knowing which way the highlight moved. At the ends this
    // reaches positions 0 and 7, rows 1 to 3 and 22 to 24; there the erased columns 29 to 57 meet
    // only blanks, because the box's top and bottom lines have a gap of just that width.
    erase_frame(menu_name + 1);
    erase_frame(menu_name - 1);
    draw_frame(menu_name);
}

void run_menu() {
    load();
    for (;;) {
        switch (con::bioskey(0)) {
            case platform::bios_key::Up:
                // The highlight stops at either end instead of wrapping round.
                if (menu_name != 1) --menu_name;
                init();
                break;
            case platform::bios_key::Down:
                if (menu_name != kPositionCount) ++menu_name;
                init();
                break;
            case platform::bios_key::Enter:
                choose_highlighted();
                break;
            case platform::bios_key::Esc:
                con::clrscr();
                // In a scripted run, run_menu_until_exit receives this status through ProgramExit.
                con::exit(1);
            default:
                break;
        }
    }
}

void reset_menu_state() {
    menu_name = 1;
    error = 0;
}

}  // namespace shell
