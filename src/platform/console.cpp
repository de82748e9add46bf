/*
 * Keeps one screen model and one half-read key for the whole program, and passes output, key waits
 * and pauses to the attached front-end. Output is formatted into a local buffer, put on the screen
 * model and then announced through changed(). Without a front-end the screen model is still
 * updated, but waiting for a key aborts the program.
 */
#include "platform/console.h"

#include <cstdlib>

#include "platform/long_wait.h"

namespace con {

namespace {

platform::Screen the_screen;
platform::Frontend* frontend = nullptr;
// The scan code that getch hands out on the call after a key without a character code.
int pending_scan_code = -1;

constexpr std::size_t kFormatBuffer = 1024;

void changed() {
    if (frontend) frontend->screen_changed(the_screen);
}

uint16_t take_key() {
    if (!frontend) std::abort();
    return frontend->wait_key(the_screen);
}

}  // namespace

void attach(platform::Frontend* f) {
    frontend = f;
    platform::set_long_wait_hook(f ? changed : nullptr);
    // A scan code left over from the previous front-end must not become the first key read from
    // the next one.
    pending_scan_code = -1;
    the_screen.clear();
}

platform::Screen& screen() { return the_screen; }

void clrscr() {
    the_screen.clear();
    changed();
}

void gotoxy(int x, int y) {
    the_screen.move_cursor(x, y);
    changed();
}

namespace detail {

// Whether `format` is exactly "%lu": a lone number, which a scan writes on every block.
bool lone_number(const char* format) {
    return format[0] == '%' && format[1] == 'l' && format[2] == 'u' && format[3] == '\0';
}

void cprintf_args(const char* format, const platform::FormatArg* args, std::size_t count) {
    // Shortcut past the format parser. Ten characters hold any 32-bit number, the longest being
    // 4294967295.
    if (count == 1 && args[0].kind == platform::FormatArg::Kind::Number && lone_number(format)) {
        char digits[10];
        the_screen.put(std::string_view(digits, platform::format_decimal(digits, args[0].number)));
        changed();
        return;
    }
    char buffer[kFormatBuffer];
    std::size_t n = platform::format_text(buffer, sizeof buffer, format, args, count);
    the_screen.put(std::string_view(buffer, n));
    changed();
}

void printf_args(const char* format, const platform::FormatArg* args, std::size_t count) {
    char buffer[kFormatBuffer];
    std::size_t n = platform::format_text(buffer, sizeof buffer, format, args, count);
    // Output that bypasses the screen leaves the model and its cursor untouched, so no change is
    // announced.
    if (frontend && !frontend->printf_reaches_screen()) {
        frontend->write_stdout(std::string_view(buffer, n));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n')
            the_screen.new_line();
        else
            the_screen.put(static_cast<uint8_t>(buffer[i]));
    }
    changed();
}

}  // namespace detail

int bioskey(int /*command*/) {
    if (pending_scan_code >= 0) {
        // The character half, 0, has already been handed out by getch; the code is rebuilt around
        // it, so 0x48 gives 0x4800.
        int code = pending_scan_code << 8;
        pending_scan_code = -1;
        return code;
    }
    return take_key();
}

int kbhit() {
    // The second half of a key counts as waiting, so a loop of kbhit and getch collects it.
    if (pending_scan_code >= 0) return 1;
    return frontend && frontend->key_ready() ? 1 : 0;
}

int getch() {
    if (pending_scan_code >= 0) {
        int code = pending_scan_code;
        pending_scan_code = -1;
        return code;
    }
    uint16_t key = take_key();
    int character = key & 0xFF;
    // Key 0x4800 returns 0 now and 0x48 on the next call.
    if (character == 0) pending_scan_code = key >> 8;
    return character;
}

unsigned sleep(unsigned seconds) {
    if (frontend) frontend->pause(the_screen, seconds);
    return 0;
}

void exit(int status) {
    if (frontend) frontend->end_program(status);
    std::exit(status);
}

}  // namespace con
