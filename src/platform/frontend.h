// What the console needs from whatever shows the screen and supplies the keys: the terminal
// (ncursesw) for people, a script for tests and automation.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace platform {

class Frontend {
public:
    virtual ~Frontend() = default;

    // The screen model has changed. A front-end may draw at once or when it is due.
    virtual void screen_changed(const Screen& screen) = 0;
    // Whether a key is waiting, without taking it. Called once per block during a scan, so it
    // must be cheap.
    virtual bool key_ready() = 0;
    // Takes the next key as a BIOS code (scan code << 8 | character), waiting for one.
    // The screen is brought up to date first.
    virtual uint16_t wait_key(const Screen& screen) = 0;
    // A pause of `seconds`; the screen is brought up to date first.
    virtual void pause(const Screen& screen, unsigned seconds) = 0;
    // Ends the program with `status`, leaving the terminal as it was found.
    [[noreturn]] virtual void end_program(int status) = 0;

    // Whether printf text reaches the screen. When standard output is not the console, it goes
    // to write_stdout instead and the screen does not show it.
    virtual bool printf_reaches_screen() const { return true; }
    virtual void write_stdout(std::string_view /*bytes*/) {}
};

}  // namespace platform
