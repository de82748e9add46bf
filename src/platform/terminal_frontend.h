// The terminal front-end for people: the 80 x 25 screen model drawn on a terminal through
// ncursesw, keys read from it as PC key codes. ncurses itself stays inside the .cpp.
//
// - Output: every cell is drawn as its code page 866 glyph in Unicode. When the locale is not
//   UTF-8 and names no character set (C/POSIX, as on a bare serial console), C.UTF-8 is used.
//   A locale that names another character set (a KOI8-R or Latin-1 terminal), or a system
//   without C.UTF-8, gets an ASCII screen: box drawing through the terminal's line-drawing
//   set, blocks as its checkerboard and solid block, Cyrillic transliterated letter by letter.
// - When standard output is not the terminal, printf text goes there as UTF-8 and the screen
//   goes to /dev/tty; when standard input is not the terminal either, keys come from /dev/tty.
// - Drawing is throttled to about 60 frames a second and always brought up to date before a
//   wait for a key or a pause. A terminal smaller than 80 x 25 shows a message instead.
// - SIGINT, SIGTERM and SIGHUP only set a flag; key_ready, wait_key and pause notice it,
//   restore the terminal and end the program by the same signal. Crashes restore the terminal
//   from the signal handler with async-signal-safe calls only. Ctrl-Z is ncurses' own.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/frontend.h"
#include "platform/key_decoder.h"

namespace platform {

// How a code page 866 byte is drawn on a terminal that cannot show Unicode: a plain ASCII
// character, or a letter of the terminal's line-drawing set ('q' is a horizontal line, 'a'
// the checkerboard, '0' the solid block, as in ncurses' ACS_* names).
struct AsciiGlyph {
    bool line_drawing;
    char ch;
    bool operator==(const AsciiGlyph&) const = default;
};
AsciiGlyph ascii_glyph(uint8_t byte);

class TerminalFrontend final : public Frontend {
public:
    // Opens the terminal and takes it over, or returns nullptr with a one-line reason (there
    // is no terminal, the terminal type is unknown). One at a time per process.
    static std::unique_ptr<TerminalFrontend> open(std::string& error_line);
    ~TerminalFrontend() override;
    TerminalFrontend(const TerminalFrontend&) = delete;
    TerminalFrontend& operator=(const TerminalFrontend&) = delete;

    void screen_changed(const Screen& screen) override {
        screen_ = &screen;
        if (--calls_until_clock_ == 0) on_clock_check();
    }
    bool key_ready() override {
        check_signal();
        if (!keys_.empty()) return true;
        if (--calls_until_clock_ == 0) on_clock_check();
        return !keys_.empty();
    }
    uint16_t wait_key(const Screen& screen) override;
    void pause(const Screen& screen, unsigned seconds) override;
    [[noreturn]] void end_program(int status) override;
    bool printf_reaches_screen() const override { return !stdout_redirected_; }
    void write_stdout(std::string_view bytes) override;

    // Leaves the terminal as it was found; later calls do nothing.
    void restore();
    // Whether cells are drawn in Unicode (false: the ASCII fallback).
    bool draws_unicode() const;

private:
    struct Terminal;
    // Reading the clock costs little, but screen_changed and key_ready run millions of times
    // during a scan; they read it once in this many calls.
    static constexpr unsigned kCallsPerClockCheck = 16;
    static constexpr int64_t kMillisecondsPerFrame = 16;
    static constexpr int64_t kMillisecondsBetweenKeyReads = 4;

    explicit TerminalFrontend(std::unique_ptr<Terminal> terminal);
    static void on_signal(int signal_number);

    void on_clock_check();
    // Reads what the terminal has sent, waiting up to `first_wait_ms` for the first of it.
    void read_input(int first_wait_ms);
    void draw(bool even_if_not_due);
    void draw_rows(const Screen& screen);
    void show_size_message();
    void check_signal() {
        if (caught_signal_ != 0) end_by_signal();
    }
    [[noreturn]] void end_by_signal();

    static volatile std::sig_atomic_t caught_signal_;

    std::unique_ptr<Terminal> term_;
    KeyDecoder keys_;
    const Screen* screen_ = nullptr;
    unsigned calls_until_clock_ = kCallsPerClockCheck;
    int64_t last_draw_ms_ = 0;
    int64_t last_read_ms_ = 0;
    uint64_t drawn_version_ = 0;
    bool stdout_redirected_ = false;
};

}  // namespace platform
