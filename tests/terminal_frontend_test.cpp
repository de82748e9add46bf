// The terminal front-end on a real terminal: tmux gives the probe program a pseudo-terminal of
// a chosen size, sends it keys, and shows what is on its screen. Every wait is bounded.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp866.h"
#include "platform/terminal_frontend.h"

#include "shell_command.h"

namespace {

using testing_support::run_command;
using testing_support::shell_quote;

const std::string kProbe = TERMINAL_PROBE_BINARY;

bool tmux_available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One tmux server of its own, with one window running `command` under sh.
class TmuxSession {
public:
    TmuxSession(int width, int height, const std::string& command) {
        static int counter = 0;
        socket_ = "surfscan-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        tmux("new-session -d -s probe -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
             shell_quote(command));
    }
    ~TmuxSession() { tmux("kill-server"); }

    std::string tmux(const std::string& arguments) const {
        return run_command("timeout 10 tmux -u -L " + socket_ + " -f /dev/null " + arguments + " 2>&1 </dev/null");
    }
    std::string capture() const { return tmux("capture-pane -p -t probe"); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(capture());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    void send_keys(const std::string& keys) const { tmux("send-keys -t probe " + keys); }

    // Polls the screen until `ready` holds, for at most five seconds.
    bool wait_for(const std::function<bool(const std::string&)>& ready) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ready(capture())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return false;
    }
    bool wait_for_text(const std::string& text) const {
        return wait_for([&](const std::string& screen) { return screen.find(text) != std::string::npos; });
    }

private:
    std::string socket_;
};

// After the probe ends, the shell says how it ended and in which mode it found the terminal.
std::string probe_then_report(const std::string& probe_command) {
    return probe_command + "; echo EXIT=$?; printf 'MODES %s %s\\n' $(stty -a | tr ' ;' '\\n\\n' | grep -x -- "
           "'-\\?icanon\\|-\\?echo'); sleep 60";
}

class TerminalFrontendTmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        dir_ = std::filesystem::temp_directory_path() / ("surfscan-term-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    int read_pid() const {
        std::ifstream in(dir_ / "probe.pid");
        int pid = 0;
        in >> pid;
        return pid;
    }
    std::filesystem::path dir_;
};

// The terminal as a shell leaves it: canonical input with echo, outside the probe's screen.
void expect_terminal_restored(const TmuxSession& tmux, const std::string& exit_line) {
    ASSERT_TRUE(tmux.wait_for_text(exit_line)) << tmux.capture();
    std::string screen = tmux.capture();
    EXPECT_NE(screen.find("MODES icanon echo"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("READY"), std::string::npos) << "the probe's screen is still shown:\n" << screen;
}

TEST_F(TerminalFrontendTmux, DrawsCp866GlyphsTranslatesKeysAndRestoresOnEsc) {
    // LC_ALL=C names no character set: the front-end falls back to C.UTF-8.
    TmuxSession tmux(80, 25, probe_then_report("env LC_ALL=C " + shell_quote(kProbe) + " wait"));
    ASSERT_TRUE(tmux.wait_for_text("READY")) << tmux.capture();
    std::vector<std::string> rows = tmux.lines();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0], "Привет, мир! ▓▓██ ░▒");
    EXPECT_EQ(rows[1], "┌──┐ ╔══╗");
    EXPECT_EQ(rows[2], "│ok│ ║ok║");
    EXPECT_EQ(rows[3], "└──┘ ╚══╝");
    EXPECT_EQ(rows[4], "raw:☺←•⌂:end");
    EXPECT_EQ(rows[5], "PRINTF Модель");
    EXPECT_EQ(rows[8], "MODE unicode");
    EXPECT_EQ(rows[24], std::string(78, ' ') + "Z");

    tmux.send_keys("Up Down Left Right Enter KPEnter a F1");
    EXPECT_TRUE(tmux.wait_for_text("4800 5000 4B00 4D00 1C0D 1C0D 1E61 3B00")) << tmux.capture();
    tmux.send_keys("Escape");
    expect_terminal_restored(tmux, "EXIT=1");
}

// SIGTERM and SIGHUP are noticed at the scan loop's key poll; a crash signal is handled at
// once. Each way, the terminal is restored and the exit status names the signal.
class TerminalFrontendSignal : public TerminalFrontendTmux, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalFrontendSignal, DuringAScanLoopRestoresAndEndsBySignal) {
    const int signal_number = GetParam();
    TmuxSession tmux(80, 25, probe_then_report("ulimit -c 0; " + shell_quote(kProbe) + " busy " +
                                               shell_quote((dir_ / "probe.pid").string())));
    ASSERT_TRUE(tmux.wait_for_text("READY")) << tmux.capture();
    tmux.send_keys("Up");
    ASSERT_TRUE(tmux.wait_for_text("4800")) << "kbhit did not see the key:\n" << tmux.capture();
    int pid = read_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signal_number), 0);
    int status = 128 + signal_number;
#ifdef __SANITIZE_ADDRESS__
    if (signal_number == SIGSEGV) status = 1;  // the sanitizer's own handler reports the crash and exits
#endif
    expect_terminal_restored(tmux, "EXIT=" + std::to_string(status));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalFrontendSignal, ::testing::Values(SIGTERM, SIGHUP, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(TerminalFrontendTmux, CtrlCArrivesAsSigintAndRestores) {
    // The shell keeps going after the probe (a trap is reset to the default in the probe).
    TmuxSession tmux(80, 25, "trap true INT; " + probe_then_report(shell_quote(kProbe) + " wait"));
    ASSERT_TRUE(tmux.wait_for_text("READY")) << tmux.capture();
    tmux.send_keys("C-c");
    expect_terminal_restored(tmux, "EXIT=130");
}

TEST_F(TerminalFrontendTmux, SmallTerminalShowsAMessageUntilItIsBigEnough) {
    TmuxSession tmux(60, 20, probe_then_report(shell_quote(kProbe) + " wait"));
    ASSERT_TRUE(tmux.wait_for_text("surfscan needs an 80x25 terminal; this one is 60x20")) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("READY"), std::string::npos);
    tmux.send_keys("Up");  // keys still work while the screen cannot be shown
    tmux.tmux("resize-window -t probe -x 80 -y 25");
    ASSERT_TRUE(tmux.wait_for_text("READY")) << tmux.capture();
    EXPECT_TRUE(tmux.wait_for_text("4800")) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("needs an 80x25"), std::string::npos);
}

TEST_F(TerminalFrontendTmux, RedirectedStdoutGetsPrintfTextAsUtf8AndTheScreenTheRest) {
    std::string out_file = (dir_ / "stdout.txt").string();
    TmuxSession tmux(80, 25,
                     probe_then_report(shell_quote(kProbe) + " wait >" + shell_quote(out_file) + " </dev/null"));
    ASSERT_TRUE(tmux.wait_for_text("READY")) << tmux.capture();
    std::vector<std::string> rows = tmux.lines();
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0], "Привет, мир! ▓▓██ ░▒");
    EXPECT_EQ(rows[5], "") << "printf text reached the screen";
    tmux.send_keys("Down");  // keys come from /dev/tty
    EXPECT_TRUE(tmux.wait_for_text("5000")) << tmux.capture();
    tmux.send_keys("Escape");
    expect_terminal_restored(tmux, "EXIT=1");
    std::ifstream in(out_file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "PRINTF Модель\n");
}

TEST_F(TerminalFrontendTmux, CtrlZSuspendsAndTheScreenComesBackOnResume) {
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash is not installed";
    TmuxSession tmux(80, 25, "env PS1='$ ' bash --norc --noprofile -i");
    ASSERT_TRUE(tmux.wait_for_text("$"));
    tmux.send_keys(shell_quote(shell_quote(kProbe) + " wait") + " Enter");
    ASSERT_TRUE(tmux.wait_for_text("READY")) << tmux.capture();
    tmux.send_keys("C-z");
    ASSERT_TRUE(tmux.wait_for_text("Stopped")) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("READY"), std::string::npos);
    tmux.send_keys("fg Enter");
    ASSERT_TRUE(tmux.wait_for_text("READY")) << tmux.capture();
    EXPECT_EQ(tmux.lines()[0], "Привет, мир! ▓▓██ ░▒");
    tmux.send_keys("Down");
    EXPECT_TRUE(tmux.wait_for_text("5000")) << tmux.capture();
    tmux.send_keys("Escape");
    // Esc and a letter in one burst would be Alt with the letter: wait for the probe to end.
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) { return s.find("READY") == std::string::npos; }));
    tmux.send_keys("'echo DONE=$?' Enter");
    EXPECT_TRUE(tmux.wait_for_text("DONE=1")) << tmux.capture();
}

// Without any terminal (no controlling one, standard streams redirected) the program gets a
// one-line reason and a failing status.
TEST(TerminalFrontend, WithoutATerminalSaysSoAndFails) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();  // no controlling terminal: /dev/tty cannot be opened
        std::FILE* null_in = std::freopen("/dev/null", "r", stdin);
        std::FILE* null_out = std::freopen("/dev/null", "w", stdout);
        (void)null_in;
        (void)null_out;
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        execl(kProbe.c_str(), kProbe.c_str(), "wait", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(message.find("no terminal"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "not one line: " << message;
}

TEST(TerminalFrontend, AsciiScreenKeepsTheLayoutReadable) {
    auto plain = [](std::string_view cp866_bytes) {
        std::string out;
        for (char b : cp866_bytes) out += platform::ascii_glyph(static_cast<uint8_t>(b)).ch;
        return out;
    };
    EXPECT_EQ(plain(cp866::text(u8"Модель: Серийный номер Цилиндров").view()), "Model': Serijnyj nomer Cilindrov");
    EXPECT_EQ(plain(cp866::text(u8"ПРИВЕТ ёЁ").view()), "PRIVET eE");

    using G = platform::AsciiGlyph;
    EXPECT_EQ(platform::ascii_glyph(0xDA), (G{true, 'l'}));  // ┌
    EXPECT_EQ(platform::ascii_glyph(0xC9), (G{true, 'l'}));  // ╔
    EXPECT_EQ(platform::ascii_glyph(0xBC), (G{true, 'j'}));  // ╝
    EXPECT_EQ(platform::ascii_glyph(0xCD), (G{true, 'q'}));  // ═
    EXPECT_EQ(platform::ascii_glyph(0xBA), (G{true, 'x'}));  // ║
    EXPECT_EQ(platform::ascii_glyph(0xB2), (G{true, 'a'}));  // ▓ checkerboard
    EXPECT_EQ(platform::ascii_glyph(0xDB), (G{true, '0'}));  // █ solid block

    // Every byte becomes a printable character: nothing reaches the terminal as a control.
    for (int b = 0; b < 256; ++b) {
        char ch = platform::ascii_glyph(static_cast<uint8_t>(b)).ch;
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "byte " << b;
    }
}

}  // namespace
