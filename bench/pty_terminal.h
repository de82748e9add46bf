// A pseudo-terminal that stands in for the user's terminal: while it exists, standard input and
// output are its slave side (80 x 25, TERM=xterm-256color, LANG=C.UTF-8), and a thread drains
// the master side, counting what the program writes to the terminal and when.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

class PtyTerminal {
public:
    using Clock = std::chrono::steady_clock;

    // One read from the master side: when it returned and how many bytes it brought.
    struct Arrival {
        Clock::time_point at;
        uint32_t bytes;
    };

    // Throws std::runtime_error when no pseudo-terminal can be opened.
    PtyTerminal();
    // Puts standard input and output back and stops the drain.
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Types `bytes` on the terminal's keyboard.
    void type(std::string_view bytes);

    // Ends the drain once the program has let go of the terminal (after the front-end's
    // restore) and returns everything that arrived.
    const std::vector<Arrival>& finish();

private:
    void drain();

    int master_ = -1;
    int slave_ = -1;
    int saved_stdin_ = -1;
    int saved_stdout_ = -1;
    bool finished_ = false;
    std::vector<Arrival> arrivals_;
    std::thread drain_thread_;
};

}  // namespace bench
