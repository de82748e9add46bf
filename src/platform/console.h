// The PC text console and keyboard as the program uses them: clrscr, gotoxy, cprintf, printf,
// bioskey, kbhit, getch, sleep and exit. They work on one screen model and one keyboard buffer
// and reach the person (or the test) through the attached front-end.
#pragma once

#include <cstdint>

#include "platform/format.h"
#include "platform/frontend.h"
#include "platform/screen.h"

namespace con {

// Connects the console to a front-end and starts from a blank screen with an empty keyboard
// buffer. The front-end must outlive its use; nullptr detaches.
void attach(platform::Frontend* frontend);
platform::Screen& screen();

void clrscr();
void gotoxy(int x, int y);

namespace detail {
void cprintf_args(const char* format, const platform::FormatArg* args, std::size_t count);
void printf_args(const char* format, const platform::FormatArg* args, std::size_t count);
}  // namespace detail

// Formatted output straight to the screen at the cursor.
template <typename... Args>
void cprintf(const char* format, Args... args) {
    const platform::FormatArg list[] = {platform::FormatArg(args)..., platform::FormatArg(0)};
    detail::cprintf_args(format, list, sizeof...(Args));
}

// Formatted output on the standard output; on the console it is the same cursor as cprintf's,
// and "\n" moves the cursor to column 1 of the next row.
template <typename... Args>
void printf(const char* format, Args... args) {
    const platform::FormatArg list[] = {platform::FormatArg(args)..., platform::FormatArg(0)};
    detail::printf_args(format, list, sizeof...(Args));
}

// bioskey(0): waits for a key and returns its 16-bit code.
int bioskey(int command);
// Non-zero when a key is waiting; the key stays in the buffer.
int kbhit();
// Takes the next key's character code; a key without one gives 0, then its scan code.
int getch();
unsigned sleep(unsigned seconds);
[[noreturn]] void exit(int status);

}  // namespace con
