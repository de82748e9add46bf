/*
 * Shows the screen model on a terminal through ncursesw and turns terminal input into PC key
 * codes. open() picks the streams and the locale, installs the signal handlers, starts ncurses and
 * records the one active instance. After that wait_key(), pause() and on_clock_check() combine
 * read_input(), which fills the key queue, with draw(), which rewrites only the rows that differ
 * from the last drawn copy. restore() gives the terminal back once, whether reached from the
 * destructor, end_program(), a caught signal, exit or terminate. Crash signals bypass ncurses and
 * use the prepared emergency record.
 */
#include "platform/terminal_frontend.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/cp866.h"

namespace platform {

// The decoder's copy of ncurses' key numbers must be ncurses' own.
static_assert(curses_key::Down == KEY_DOWN && curses_key::Up == KEY_UP && curses_key::Left == KEY_LEFT &&
              curses_key::Right == KEY_RIGHT && curses_key::Home == KEY_HOME &&
              curses_key::Backspace == KEY_BACKSPACE && curses_key::F0 == KEY_F0 &&
              curses_key::Delete == KEY_DC && curses_key::Insert == KEY_IC &&
              curses_key::NextPage == KEY_NPAGE && curses_key::PreviousPage == KEY_PPAGE &&
              curses_key::Enter == KEY_ENTER && curses_key::KeypadA1 == KEY_A1 &&
              curses_key::KeypadA3 == KEY_A3 && curses_key::KeypadB2 == KEY_B2 &&
              curses_key::KeypadC1 == KEY_C1 && curses_key::KeypadC3 == KEY_C3 &&
              curses_key::BackTab == KEY_BTAB && curses_key::End == KEY_END &&
              curses_key::Find == KEY_FIND && curses_key::Select == KEY_SELECT);

AsciiGlyph ascii_glyph(uint8_t byte) {
    // 0x00-0x1F: the PC's pictures, as near as ASCII and the line-drawing set come.
    constexpr char low[] = " oo****oooooodd*><|!PS_|^v><L-^v";
    // 0xB0-0xDF: shades, single and double lines (all drawn single), blocks.
    constexpr char box[] = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl00000";
    // Cyrillic letter by letter, one cell each, so the screen layout holds.
    constexpr char upper[] = "ABVGDEZZIJKLMNOPRSTUFHC4WW'Y'EUQ";
    constexpr char lower[] = "abvgdezzijklmnoprstufhc4ww'y'euq";
    constexpr char top[] = "EeEeIiUuf~~vN*0 ";
    if (byte >= 0x20 && byte < 0x7F) return {false, static_cast<char>(byte)};
    if (byte < 0x20) {
        switch (byte) {
            case 0x04: return {true, '`'};                // diamond
            case 0x07: return {true, '~'};                // bullet
            case 0x10: case 0x1A: return {true, '+'};     // right arrow
            case 0x11: case 0x1B: return {true, ','};     // left arrow
            case 0x18: case 0x1E: return {true, '-'};     // up arrow
            case 0x19: case 0x1F: return {true, '.'};     // down arrow
            default: return {false, low[byte]};
        }
    }
    if (byte == 0x7F) return {false, '^'};
    if (byte < 0xA0) return {false, upper[byte - 0x80]};
    if (byte < 0xB0) return {false, lower[byte - 0xA0]};
    if (byte < 0xE0) return {true, box[byte - 0xB0]};
    // Lowercase letters lie in two separate runs of 16, so the second continues at index 16: 0xE1
    // gives lower[17], 's'.
    if (byte < 0xF0) return {false, lower[byte - 0xE0 + 16]};
    char ch = top[byte - 0xF0];
    bool line_drawing = byte == 0xF8 || byte == 0xF9 || byte == 0xFA || byte == 0xFE;  // ° ∙ · ■
    return {line_drawing, ch};
}

namespace {

// A monotonic clock keeps the pacing right when the wall clock is changed; the coarse one is cheap
// to read and precise enough for intervals of milliseconds.
int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The answer follows the current LC_CTYPE, so it has to be asked again after each setlocale().
bool codeset_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The character set the environment asks for, when the locale itself is not installed:
// "" when it names none.
std::string requested_codeset() {
    // The first variable that is not empty decides, as in POSIX, even if it names no character
    // set: LC_ALL=C gives "" whatever LANG says.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const char* dot = std::strchr(value, '.');
        if (!dot) return "";
        std::string codeset(dot + 1);
        // Cuts off a modifier: "de_DE.ISO-8859-15@euro" ends as "iso-8859-15".
        codeset = codeset.substr(0, codeset.find('@'));
        for (char& c : codeset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return codeset;
    }
    return "";
}

// Sets the locale for drawing and says whether the screen can be drawn in Unicode. The
// user's locale when it is UTF-8; C.UTF-8 when the user's names no character set (as on a
// bare serial console, or with a UTF-8 locale that is not installed); otherwise the terminal
// speaks another character set and gets the ASCII screen.
bool choose_locale() {
    // Returns null when the user's locale is not installed; the locale then stays as it was, and
    // only the environment can tell what was wanted.
    const char* user = std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    if (codeset_is_utf8()) return true;
    bool names_no_charset;
    if (user) {
        // With nullptr this only queries the name and changes nothing.
        const char* ctype = std::setlocale(LC_CTYPE, nullptr);
        names_no_charset = !ctype || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0;
    } else {
        std::string wanted = requested_codeset();
        names_no_charset = wanted.empty() || wanted == "utf-8" || wanted == "utf8";
    }
    // A terminal set up for another character set, such as KOI8-R, would misread UTF-8 bytes, so
    // it is not switched.
    if (!names_no_charset) return false;
    // Systems spell this locale differently. Only LC_CTYPE is changed, which leaves the other
    // categories as the user set them.
    for (const char* name : {"C.UTF-8", "C.utf8"})
        if (std::setlocale(LC_CTYPE, name) && codeset_is_utf8()) return true;
    return false;
}

// For these on_signal() only records the number; the work of ending happens outside the handler,
// where ncurses may be called.
constexpr int kFlagSignals[] = {SIGINT, SIGTERM, SIGHUP};
// For these the terminal is put back inside the handler, because the program may not get any
// further.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

// What a crash handler needs to put the terminal back with async-signal-safe calls alone:
// the terminal's mode as found and the bytes that leave full-screen mode.
struct EmergencyRestore {
    // Set last in open() and cleared before anything is undone, so the handler does not act on a
    // half-filled record or restore twice.
    volatile std::sig_atomic_t armed = 0;
    int fd = -1;
    termios mode{};
    // Filled in advance, because terminfo lookups are not allowed in a signal handler.
    char reset[256]{};
    std::size_t reset_length = 0;
    struct sigaction previous[std::size(kCrashSignals)]{};
};
EmergencyRestore emergency;

void on_crash(int signal_number, siginfo_t* info, void*) {
    if (emergency.armed) {
        emergency.armed = 0;
        tcsetattr(emergency.fd, TCSANOW, &emergency.mode);
        ssize_t ignored = write(emergency.fd, emergency.reset, emergency.reset_length);
        (void)ignored;
    }
    // Only the signal that arrived gets its previous action back. SIGQUIT needs its own test
    // below: typed at the keyboard it can carry a positive si_code like a fault, yet nothing would
    // repeat it on return.
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
        if (kCrashSignals[i] == signal_number) sigaction(signal_number, &emergency.previous[i], nullptr);
    // A fault happens again on return, now under the previous action; a sent signal is sent
    // again, and arrives once this handler returns.
    if (info == nullptr || info->si_code <= 0 || signal_number == SIGABRT || signal_number == SIGQUIT)
        raise(signal_number);
}

// Needs the terminal description that newterm() loads. A null or -1 result means the terminal
// lacks the string. One that would overflow the buffer is left out whole, since half an escape
// sequence would garble the terminal.
void append_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
    std::size_t length = std::strlen(value);
    if (emergency.reset_length + length > sizeof emergency.reset) return;
    std::memcpy(emergency.reset + emergency.reset_length, value, length);
    emergency.reset_length += length;
}

// The exit and terminate hooks take no argument and find the front-end here. open() refuses while
// it is set, and restore() clears it.
TerminalFrontend* active_instance = nullptr;
std::terminate_handler previous_terminate = nullptr;

// std::exit() does not unwind the stack, so a front-end owned by a local variable would otherwise
// leave the terminal in full-screen mode.
void restore_at_exit() {
    if (active_instance) active_instance->restore();
}

// The terminal is restored before the previous handler runs, so that its message appears on the
// normal screen. A terminate handler must not return, hence the abort().
void restore_on_terminate() {
    if (active_instance) active_instance->restore();
    if (previous_terminate) previous_terminate();
    std::abort();
}

}  // namespace

// Everything that names an ncurses type.
struct TerminalFrontend::Terminal {
    SCREEN* screen = nullptr;
    FILE* tty = nullptr;  // /dev/tty, when standard input or output is not the terminal
    // True from the end of ncurses setup until restore(); the other methods test it before
    // touching ncurses.
    bool active = false;
    bool unicode = true;
    // One ready glyph for each byte value, so drawing a row is a table lookup; `unicode` selects
    // which of the two tables is used.
    std::array<cchar_t, 256> wide{};
    std::array<chtype, 256> narrow{};
    // The bytes last written to the ncurses window, row by row. They can be compared with the
    // screen only while drawn_valid is true.
    std::array<uint8_t, kScreenColumns * kScreenRows> drawn{};
    bool drawn_valid = false;
    // Keeps the message from being redrawn on every draw() while the terminal stays too small.
    bool showing_size_message = false;
    // Keys whose codes ncurses assigns when it starts (modified arrows, keypad 8/2/4/6),
    // with the plain key they stand for.
    std::vector<std::pair<int, int>> extended_keys;
    struct sigaction previous_flag_actions[std::size(kFlagSignals)]{};
    // Marks the entries of previous_flag_actions that hold a saved action.
    bool flag_handler_installed[std::size(kFlagSignals)]{};

    void build_glyphs();
    void find_extended_keys();
    void install_flag_handlers(void (*handler)(int));
    void restore_flag_handlers();
};

// Has to run after choose_locale(), because wcwidth() depends on the locale, and after newterm(),
// which fills the map that NCURSES_ACS reads.
void TerminalFrontend::Terminal::build_glyphs() {
    for (int b = 0; b < 256; ++b) {
        AsciiGlyph ascii = ascii_glyph(static_cast<uint8_t>(b));
        narrow[b] = ascii.line_drawing ? NCURSES_ACS(ascii.ch) : static_cast<chtype>(ascii.ch);
        wchar_t text[2] = {static_cast<wchar_t>(cp866::to_unicode(static_cast<uint8_t>(b))), 0};
        // A glyph the locale does not draw one cell wide would shift the rest of its row.
        if (wcwidth(text[0]) != 1) text[0] = ascii.line_drawing ? L'+' : static_cast<wchar_t>(ascii.ch);
        setcchar(&wide[b], text, A_NORMAL, 0, nullptr);
    }
}

// Asks ncurses which run-time codes it gave to modified cursor keys. Their terminfo names are a
// prefix with a modifier number, such as "kUP5" for Ctrl-Up, and no number for Shift. read_input()
// uses the pairs to turn such a code into the plain key.
void TerminalFrontend::Terminal::find_extended_keys() {
    struct Named {
        const char* prefix;
        int key;
    };
    const Named arrows[] = {{"kUP", KEY_UP}, {"kDN", KEY_DOWN}, {"kLFT", KEY_LEFT}, {"kRIT", KEY_RIGHT},
                            {"kHOM", KEY_HOME}, {"kEND", KEY_END}};
    const Named keypad[] = {{"ka2", KEY_UP}, {"kc2", KEY_DOWN}, {"kb1", KEY_LEFT}, {"kb3", KEY_RIGHT}};
    auto add = [&](const std::string& name, int key) {
        const char* sequence = tigetstr(name.c_str());
        if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) return;
        // Gives 0 for a sequence bound to no key and -1 for one that conflicts with longer
        // sequences. Both are skipped, as is a sequence that already reports the plain key.
        int code = key_defined(sequence);
        if (code > 0 && code != key) extended_keys.emplace_back(code, key);
    };
    for (const Named& n : arrows)
        for (const char* modifier : {"", "3", "4", "5", "6", "7"}) add(std::string(n.prefix) + modifier, n.key);
    for (const Named& n : keypad) add(n.prefix, n.key);
}

void TerminalFrontend::Terminal::install_flag_handlers(void (*handler)(int)) {
    for (std::size_t i = 0; i < std::size(kFlagSignals); ++i) {
        struct sigaction current{};
        // With a null action this only reads the current one.
        sigaction(kFlagSignals[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;  // e.g. SIGHUP under nohup: stays ignored
        struct sigaction action{};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        // System calls interrupted by the signal are restarted instead of failing with EINTR. The
        // waiting loops do not depend on being interrupted, as they wake at least every 100 ms.
        action.sa_flags = SA_RESTART;
        sigaction(kFlagSignals[i], &action, &previous_flag_actions[i]);
        flag_handler_installed[i] = true;
    }
}

void TerminalFrontend::Terminal::restore_flag_handlers() {
    for (std::size_t i = 0; i < std::size(kFlagSignals); ++i)
        if (flag_handler_installed[i]) sigaction(kFlagSignals[i], &previous_flag_actions[i], nullptr);
}

// 0 means no signal. It is static because a handler has no object to work on; a later signal
// overwrites an earlier one.
volatile std::sig_atomic_t TerminalFrontend::caught_signal_ = 0;

void TerminalFrontend::on_signal(int signal_number) { caught_signal_ = signal_number; }

// Returns null with the reason in error_line on failure, after closing /dev/tty if it was opened.
// The order of the steps matters: ncurses needs the locale at its start, must find the signal
// handlers in place, and changes the terminal mode that has to be saved first.
std::unique_ptr<TerminalFrontend> TerminalFrontend::open(std::string& error_line) {
    if (active_instance) {
        error_line = "the terminal is already in use";
        return nullptr;
    }
    auto term = std::make_unique<Terminal>();
    bool output_is_terminal = isatty(STDOUT_FILENO) == 1;
    bool input_is_terminal = isatty(STDIN_FILENO) == 1;
    // Only the redirected side moves to /dev/tty: with standard output sent to a file, keys still
    // come from standard input while the screen is drawn on /dev/tty.
    if (!output_is_terminal || !input_is_terminal) {
        term->tty = std::fopen("/dev/tty", "r+e");
        if (!term->tty) {
            error_line = std::string("no terminal: standard ") + (output_is_terminal ? "input" : "output") +
                         " is not a terminal and /dev/tty cannot be opened (" + std::strerror(errno) + ")";
            return nullptr;
        }
    }
    FILE* out = output_is_terminal ? stdout : term->tty;
    FILE* in = input_is_terminal ? stdin : term->tty;
    // newterm() would read TERM itself; the test gives a clearer message and ensures that `type`
    // is not null in the error text below.
    const char* type = std::getenv("TERM");
    if (!type || !*type) {
        error_line = "no terminal: TERM is not set";
        if (term->tty) std::fclose(term->tty);
        return nullptr;
    }

    term->unicode = choose_locale();
    // A signal number left from an earlier front-end would otherwise end this one at its first
    // check.
    caught_signal_ = 0;
    // Installed before ncurses starts, so that ncurses leaves these signals to us.
    term->install_flag_handlers(&TerminalFrontend::on_signal);
    termios mode_as_found{};
    bool have_mode = tcgetattr(fileno(out), &mode_as_found) == 0;

    term->screen = newterm(nullptr, out, in);
    if (!term->screen) {
        term->restore_flag_handlers();
        error_line = std::string("unknown terminal type \"") + type + "\"";
        if (term->tty) std::fclose(term->tty);
        return nullptr;
    }
    set_term(term->screen);
    cbreak();  // not raw: Ctrl-C and Ctrl-Z keep their meaning
    noecho();
    nonl();
    // Otherwise an interrupt key could discard queued output and leave ncurses with a wrong idea
    // of what the terminal shows.
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // ncurses waits at most 25 ms for the rest of a sequence after ESC, so the Esc key responds
    // promptly. What it does not recognise arrives as characters, which KeyDecoder parses.
    set_escdelay(25);
    curs_set(1);
    term->build_glyphs();
    term->find_extended_keys();
    term->active = true;

    // Without the mode as found there is nothing to give back, so the crash handlers are not
    // installed.
    if (have_mode) {
        emergency.fd = fileno(out);
        emergency.mode = mode_as_found;
        // A later open() reuses the record, and its strings must not be added to the old ones.
        emergency.reset_length = 0;
        // In order: leave the full-screen buffer, reset attributes, show the normal cursor, leave
        // keypad mode.
        for (const char* capability : {"rmcup", "sgr0", "cnorm", "rmkx"}) append_capability(capability);
        for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
            struct sigaction action{};
            action.sa_sigaction = on_crash;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_SIGINFO;
            sigaction(kCrashSignals[i], &action, &emergency.previous[i]);
        }
        emergency.armed = 1;
    }

    std::unique_ptr<TerminalFrontend> frontend(new TerminalFrontend(std::move(term)));
    frontend->stdout_redirected_ = !output_is_terminal;
    active_instance = frontend.get();
    static bool exit_hooks_installed = false;
    // The hooks outlive the front-end and are installed once per process. A second set_terminate()
    // would return restore_on_terminate itself as the previous handler, which would then call
    // itself without end.
    if (!exit_hooks_installed) {
        std::atexit(restore_at_exit);
        previous_terminate = std::set_terminate(restore_on_terminate);
        exit_hooks_installed = true;
    }
    werase(stdscr);
    wrefresh(stdscr);
    return frontend;
}

TerminalFrontend::TerminalFrontend(std::unique_ptr<Terminal> terminal) : term_(std::move(terminal)) {}

TerminalFrontend::~TerminalFrontend() { restore(); }

bool TerminalFrontend::draws_unicode() const { return term_->unicode; }

// Clearing `active` first makes every later call return at once. The crash handlers are withdrawn
// before ncurses is shut down, and /dev/tty is closed only after endwin() and delscreen() have
// finished with it.
void TerminalFrontend::restore() {
    if (!term_ || !term_->active) return;
    term_->active = false;
    if (emergency.armed) {
        emergency.armed = 0;
        for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
            sigaction(kCrashSignals[i], &emergency.previous[i], nullptr);
    }
    endwin();
    delscreen(term_->screen);
    term_->screen = nullptr;
    // Kept until ncurses has finished, so that Ctrl-C during endwin() is only recorded and does
    // not stop the cleanup halfway.
    term_->restore_flag_handlers();
    if (term_->tty) std::fclose(term_->tty);
    term_->tty = nullptr;
    std::fflush(stdout);
    if (active_instance == this) active_instance = nullptr;
}

// The exit hook runs again inside std::exit(), but finds active_instance cleared.
void TerminalFrontend::end_program(int status) {
    restore();
    std::exit(status);
}

// Ends the process by the signal itself, so that a parent shell sees a death by signal and not an
// ordinary exit. SIG_DFL replaces the action that restore() gave back, and unblocking matters
// because a blocked signal would stay pending. Should raise() return after all, the status follows
// the shell's convention: SIGINT (2) gives 130.
void TerminalFrontend::end_by_signal() {
    int signal_number = caught_signal_;
    restore();
    std::signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

// Converts code page 866 to UTF-8 whatever the locale is; a newline skips the conversion so that
// it stays a line end.
void TerminalFrontend::write_stdout(std::string_view bytes) {
    std::string text;
    // Cyrillic letters take two bytes in UTF-8. Line-drawing characters take three, in which case
    // the string simply grows.
    text.reserve(bytes.size() * 2);
    for (char b : bytes) {
        if (b == '\n')
            text += '\n';
        else
            cp866::append_utf8(text, cp866::to_unicode(static_cast<uint8_t>(b)));
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

uint16_t TerminalFrontend::wait_key(const Screen& screen) {
    // read_input() returns at once after restore(), so without this test the loop below would spin
    // forever.
    if (!term_->active) throw std::logic_error("wait_key after the terminal was restored");
    // Later draws from read_input() and on_clock_check() go through this pointer, so the screen
    // must outlive them.
    screen_ = &screen;
    check_signal();
    draw(true);
    while (keys_.empty()) {
        read_input(100);  // a timeout, so that a caught signal is noticed soon
        check_signal();
    }
    return keys_.take();
}

void TerminalFrontend::pause(const Screen& screen, unsigned seconds) {
    if (!term_->active) throw std::logic_error("pause after the terminal was restored");
    screen_ = &screen;
    check_signal();
    draw(true);
    // The deadline is fixed once. read_input() returns early when a key arrives, so each turn
    // works out what is left: 3000 ms gives a wait of 100, 40 ms a wait of 40.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        read_input(static_cast<int>(std::min<int64_t>(left.count(), 100)));  // keys typed meanwhile are kept
        check_signal();
    }
}

// Polls the keys and redraws while the program is busy, each at its own pace: keys by
// last_read_ms_, drawing by the frame limit in draw().
void TerminalFrontend::on_clock_check() {
    calls_until_clock_ = kCallsPerClockCheck;
    if (!term_->active) return;
    int64_t now = now_ms();
    if (now - last_read_ms_ >= kMillisecondsBetweenKeyReads) {
        last_read_ms_ = now;
        read_input(0);
    }
    draw(false);
}

// Waits up to first_wait_ms for the first item, then takes whatever else has arrived, feeding keys
// and characters to the decoder in the order they came.
void TerminalFrontend::read_input(int first_wait_ms) {
    if (!term_->active) return;
    wtimeout(stdscr, first_wait_ms);
    wint_t ch = 0;
    for (;;) {
        int result = wget_wch(stdscr, &ch);
        if (result == ERR) break;
        if (result == KEY_CODE_YES) {
            int key = static_cast<int>(ch);
            // Not a key but ncurses' notice of a new window size. The terminal may have rearranged
            // its contents, so the drawn copy is dropped and clearok() forces a full repaint.
            // Clearing showing_size_message lets the message be centred and worded anew.
            if (key == KEY_RESIZE) {
                term_->drawn_valid = false;
                term_->showing_size_message = false;
                werase(stdscr);
                clearok(curscr, TRUE);
                draw(true);
            } else {
                // The decoder knows only the fixed codes; Ctrl-Up, for example, is passed on as
                // KEY_UP.
                for (auto [code, plain] : term_->extended_keys)
                    if (code == key) key = plain;
                keys_.feed_curses_key(key);
            }
        } else {
            keys_.feed_char(static_cast<char32_t>(ch));
        }
        wtimeout(stdscr, 0);  // take the rest of what has arrived, without waiting
    }
    // The input has gone quiet, so a pending lone ESC becomes the Esc key.
    keys_.flush();
}

// Checks in turn for a terminal that is too small, for one that has just become large enough, for
// an unchanged screen and for a frame that is not yet due. even_if_not_due overrides only the last
// check.
void TerminalFrontend::draw(bool even_if_not_due) {
    if (!screen_ || !term_->active) return;
    if (LINES < kScreenRows || COLS < kScreenColumns) {
        if (!term_->showing_size_message) show_size_message();
        return;
    }
    if (term_->showing_size_message) {
        term_->showing_size_message = false;
        term_->drawn_valid = false;
        werase(stdscr);
        curs_set(1);
    }
    if (term_->drawn_valid && screen_->version() == drawn_version_) return;
    int64_t now = now_ms();
    // A skipped change is not lost: drawn_version_ keeps its old value, so a later call still sees
    // a difference.
    if (!even_if_not_due && now - last_draw_ms_ < kMillisecondsPerFrame) return;
    last_draw_ms_ = now;
    draw_rows(*screen_);
    // The model counts from 1 and ncurses from 0: (1,1) becomes row 0, column 0.
    wmove(stdscr, screen_->cursor_row() - 1, screen_->cursor_column() - 1);
    wrefresh(stdscr);
    drawn_version_ = screen_->version();
    term_->drawn_valid = true;
}

// Only fills the ncurses window; the refresh in draw() sends it. While drawn_valid is false, no
// row counts as unchanged and all are written.
void TerminalFrontend::draw_rows(const Screen& screen) {
    for (int row = 1; row <= kScreenRows; ++row) {
        uint8_t* drawn = &term_->drawn[(row - 1) * kScreenColumns];
        bool same = term_->drawn_valid;
        for (int column = 1; column <= kScreenColumns && same; ++column)
            same = drawn[column - 1] == screen.cell(column, row);
        if (same) continue;
        for (int column = 1; column <= kScreenColumns; ++column) drawn[column - 1] = screen.cell(column, row);
        if (term_->unicode) {
            cchar_t line[kScreenColumns];
            for (int i = 0; i < kScreenColumns; ++i) line[i] = term_->wide[drawn[i]];
            // This family of calls neither moves the cursor nor wraps, so filling the last cell of
            // the bottom row cannot scroll the window.
            mvwadd_wchnstr(stdscr, row - 1, 0, line, kScreenColumns);
        } else {
            chtype line[kScreenColumns];
            for (int i = 0; i < kScreenColumns; ++i) line[i] = term_->narrow[drawn[i]];
            mvwaddchnstr(stdscr, row - 1, 0, line, kScreenColumns);
        }
    }
}

void TerminalFrontend::show_size_message() {
    term_->showing_size_message = true;
    // The message overwrites the window, so the drawn copy no longer matches it.
    term_->drawn_valid = false;
    std::string message = "surfscan needs an 80x25 terminal; this one is " + std::to_string(COLS) + "x" +
                          std::to_string(LINES);
    werase(stdscr);
    // Centres the text, or starts at column 0 when it does not fit: at 70x20 it has 51 characters
    // and starts at column 9.
    int column = std::max(0, (COLS - static_cast<int>(message.size())) / 2);
    mvwaddstr(stdscr, std::max(0, LINES / 2 - 1), column, message.c_str());  // wraps when narrower
    // draw() shows the cursor again once the terminal is large enough.
    curs_set(0);
    wrefresh(stdscr);
}

}  // namespace platform
