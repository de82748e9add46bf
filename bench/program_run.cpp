/*
 * Drives the real menu and scan on emulated drives with a fixed script of five keys, reading the
 * clock and the counters at each wait for a key. Both runs reset the program's state, install the
 * drives and attach a front-end for the length of the menu loop. The pseudo-terminal run then sets
 * the recorded output against those marks.
 */
#include "program_run.h"

#include <memory>
#include <stdexcept>
#include <string_view>

#include "alloc_counter.h"
#include "ata/protocol.h"
#include "bench_bus.h"
#include "platform/console.h"
#include "platform/scripted_frontend.h"
#include "platform/terminal_frontend.h"
#include "pty_terminal.h"
#include "scan/state.h"
#include "shell/menu.h"
#include "shell/scripted_run.h"

namespace bench {

namespace {

// Output arriving closer together than this belongs to one drawing of the screen.
constexpr auto kOneUpdate = std::chrono::milliseconds(2);

// Allocations the marks themselves make, left out of every figure.
uint64_t marking_allocations = 0;

// Allocations made in here are added up and taken off later readings: if the first mark reads 100
// and allocates once, a later reading of 151 is stored as 150.
void mark(ProgramRun& run, const BenchBus& drives, const platform::Screen& screen) {
    const uint64_t before = allocations();
    run.waits.push_back({Clock::now(), before - marking_allocations, drives.accesses(), screen.row_text(1)});
    marking_allocations += allocations() - before;
}

// The terminal front-end, with the key script typed on the pseudo-terminal each time the
// program waits for a key, and the end of the program handed back to the caller.
class TypingFrontend final : public platform::Frontend {
public:
    TypingFrontend(platform::TerminalFrontend& terminal, PtyTerminal& pty, ProgramRun& run, const BenchBus& drives)
        : terminal_(terminal), pty_(pty), run_(run), drives_(drives) {}

    void screen_changed(const platform::Screen& screen) override { terminal_.screen_changed(screen); }
    bool key_ready() override { return terminal_.key_ready(); }
    uint16_t wait_key(const platform::Screen& screen) override {
        // Marked before the key is typed, so the scan's time starts ahead of the Enter that sets
        // it off. A sixth wait is marked too before the throw, and six waits make complete()
        // false.
        mark(run_, drives_, screen);
        if (next_ == std::size(kKeys)) throw platform::ScriptExhausted{};
        pty_.type(kKeys[next_++]);
        return terminal_.wait_key(screen);
    }
    void pause(const platform::Screen& screen, unsigned seconds) override { terminal_.pause(screen, seconds); }
    [[noreturn]] void end_program(int status) override { throw platform::ProgramExit{status}; }
    bool printf_reaches_screen() const override { return terminal_.printf_reaches_screen(); }
    void write_stdout(std::string_view bytes) override { terminal_.write_stdout(bytes); }

private:
    // Enter on the menu and on both prompts, Enter after the scan, Esc on the menu.
    static constexpr std::string_view kKeys[] = {"\r", "\r", "\r", "\r", "\x1b"};

    platform::TerminalFrontend& terminal_;
    PtyTerminal& pty_;
    ProgramRun& run_;
    const BenchBus& drives_;
    std::size_t next_ = 0;
};

// Bytes, updates and the longest silence between the start and the end of the scan.
void add_terminal_figures(ProgramRun& run, const std::vector<PtyTerminal::Arrival>& arrivals) {
    Clock::time_point last_update{};
    bool in_scan = false;
    for (const auto& a : arrivals) {
        run.terminal_bytes += a.bytes;
        // complete() is tested first because scan_start() and scan_end() index waits without a
        // check.
        if (!run.complete() || a.at < run.scan_start().at || a.at > run.scan_end().at) continue;
        run.scan_terminal_bytes += a.bytes;
        Clock::time_point since = in_scan ? last_update : run.scan_start().at;
        // With the scan starting at 0 ms, output at 10, 11, 12.5 and 20 ms makes two updates,
        // since each arrival is compared with the one before; the longest gap is 10 ms.
        if (!in_scan || a.at - last_update > kOneUpdate) {
            ++run.scan_updates;
            run.longest_gap_seconds =
                std::max(run.longest_gap_seconds, std::chrono::duration<double>(a.at - since).count());
        }
        in_scan = true;
        last_update = a.at;
    }
    if (run.complete()) {
        // The silence up to the closing wait counts too; without any output it is the whole scan.
        Clock::time_point since = in_scan ? last_update : run.scan_start().at;
        run.longest_gap_seconds =
            std::max(run.longest_gap_seconds, std::chrono::duration<double>(run.scan_end().at - since).count());
    }
}

}  // namespace

void reset_program_state() {
    ata::reset_protocol_state();
    scan::reset_scan_state();
    shell::reset_menu_state();
    ata::set_wait_limit(std::chrono::milliseconds(30000));
}

ProgramRun run_headless(const emu::DriveSet& set, bool count_ports) {
    reset_program_state();
    BenchBus drives(set, count_ports);
    ProgramRun run;
    // The start mark takes its time before push_back, so growing the vector there would be timed
    // as part of the scan.
    run.waits.reserve(8);
    platform::ScriptedFrontend frontend;
    frontend.push_keys({platform::keys::Enter, platform::keys::Enter, platform::keys::Enter,
                        platform::keys::Enter, platform::keys::Esc});
    frontend.on_wait_key = [&](const platform::Screen& screen) { mark(run, drives, screen); };
    con::attach(&frontend);
    run.exit_status = shell::run_menu_until_exit();
    con::attach(nullptr);
    return run;
}

ProgramRun run_on_pty(const emu::DriveSet& set, bool count_ports) {
    reset_program_state();
    BenchBus drives(set, count_ports);
    ProgramRun run;
    run.waits.reserve(8);
    // Has to exist before the front-end opens, since it redirects standard input and output and
    // sets TERM.
    PtyTerminal pty;
    std::string why;
    std::unique_ptr<platform::TerminalFrontend> terminal = platform::TerminalFrontend::open(why);
    if (!terminal) throw std::runtime_error("terminal front-end: " + why);
    {
        TypingFrontend frontend(*terminal, pty, run, drives);
        con::attach(&frontend);
        run.exit_status = shell::run_menu_until_exit();
        con::attach(nullptr);
    }
    // Restored while standard output is still the pseudo-terminal, as finish() puts the earlier
    // descriptors back.
    terminal->restore();
    terminal.reset();
    add_terminal_figures(run, pty.finish());
    return run;
}

}  // namespace bench
