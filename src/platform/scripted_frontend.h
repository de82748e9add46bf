// A front-end driven by a list of keys, for tests and automation: the screen can be read as
// text, pauses take no time, and the end of the program is an exception the caller catches.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/key_decoder.h"

namespace platform {

// Thrown by end_program: the program asked to end with `status`.
struct ProgramExit {
    int status;
};

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted {};

// The PC key codes a script types.
namespace keys = bios_key;

class ScriptedFrontend final : public Frontend {
public:
    // A key typed when the program waits for one: a blocking read takes it, kbhit never sees it.
    void push_key(uint16_t code) { script_.push_back({code, 0, true}); }
    void push_keys(std::initializer_list<uint16_t> codes);
    // A key typed while the program runs: kbhit sees it after it has been polled `polls` times
    // without it; a blocking read takes it at once.
    void push_key_after_polls(uint16_t code, unsigned polls);
    std::size_t keys_left() const { return script_.size(); }

    // Called each time the program waits for a key, with the screen as it stands.
    std::function<void(const Screen&)> on_wait_key;

    // Makes printf behave as with standard output redirected: its text collects in stdout_text().
    void redirect_stdout(bool redirected) { stdout_redirected_ = redirected; }
    const std::string& stdout_text() const { return stdout_; }

    unsigned seconds_paused() const { return seconds_paused_; }
    unsigned keys_polled() const { return polls_; }

    void screen_changed(const Screen&) override {}
    bool key_ready() override;
    uint16_t wait_key(const Screen& screen) override;
    void pause(const Screen&, unsigned seconds) override { seconds_paused_ += seconds; }
    [[noreturn]] void end_program(int status) override { throw ProgramExit{status}; }
    bool printf_reaches_screen() const override { return !stdout_redirected_; }
    void write_stdout(std::string_view bytes) override { stdout_.append(bytes); }

private:
    struct Entry {
        uint16_t code;
        unsigned polls_before;
        bool only_when_waiting;
    };
    std::deque<Entry> script_;
    bool stdout_redirected_ = false;
    std::string stdout_;
    unsigned seconds_paused_ = 0;
    unsigned polls_ = 0;
};

}  // namespace platform
