// The drive menu: six channel positions in a box, the model name of every drive that answers,
// and a highlight frame moved with Up and Down. Enter scans the highlighted drive; Esc ends
// the program.
#pragma once

#include <cstdint>

namespace shell {

struct ChannelPosition {
    int16_t base;    // base port of the channel
    int16_t select;  // Device/Head select byte: 0xE0 device 0, 0xF0 device 1
};

inline constexpr int kPositionCount = 6;
// Position p (1-6) is kPositions[p - 1].
extern const ChannelPosition kPositions[kPositionCount];

// The highlighted position, 1 to 6.
extern int16_t menu_name;
// The result of the latest getideinfo made by load or by the Enter key.
extern int16_t error;

// Draws the whole menu screen, probes the six positions, and puts the highlight on position 1.
void load();
// Redraws the highlight frame at menu_name, erasing the frames of both neighbours first.
void init();
// The program's run: the menu and its key loop. Ends only through Esc (exit status 1).
[[noreturn]] void run_menu();

// Puts menu_name and error back to their values at program start.
void reset_menu_state();

}  // namespace shell
