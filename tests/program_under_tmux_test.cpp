// The real program under tmux: drive-supplied text full of control bytes never reaches the
// terminal as control sequences, and SIGINT, SIGTERM or SIGHUP during a slow scan restore the
// terminal, end the program by that signal and leave "ERROR.FIL" with whole records only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "scan/error_table.h"

#include "shell_command.h"
#include "temp_dir.h"

namespace {

using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;

namespace fs = std::filesystem;
const std::string kBinary = SURFSCAN_BINARY;

// A tmux server of its own; the window's command waits for the file "go" in `dir`, so that
// the pane's raw output can be recorded from the first byte.
class Tmux {
public:
    Tmux(const fs::path& dir, const std::string& command) : dir_(dir) {
        static int counter = 0;
        socket_ = "surfscan-harden-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        tmux("new-session -d -s s -x 80 -y 25 " +
             shell_quote("cd " + shell_quote(dir.string()) + "; while [ ! -e go ]; do sleep 0.02; done; " + command +
                   "; echo EXIT=$?; printf 'MODES %s %s\\n' $(stty -a | tr ' ;' '\\n\\n' | grep -x -- "
                   "'-\\?icanon\\|-\\?echo'); sleep 60"));
        tmux("pipe-pane -t s -o " + shell_quote("cat >> " + shell_quote((dir / "pane.raw").string())));
        std::ofstream(dir / "go");
    }
    ~Tmux() { tmux("kill-server"); }
    std::string tmux(const std::string& arguments) const {
        return run_command("timeout 10 tmux -u -L " + socket_ + " -f /dev/null " + arguments + " 2>&1 </dev/null");
    }
    std::string capture() const { return tmux("capture-pane -p -t s"); }
    std::string raw_output() const { return read_file(dir_ / "pane.raw"); }
    void keys(const std::string& k) const { tmux("send-keys -t s " + k); }
    bool wait_for(const std::string& text, int seconds = 10) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    }

private:
    fs::path dir_;
    std::string socket_;
};

class HardenTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        static int n = 0;
        dir_ = fs::temp_directory_path() / ("surfscan-harden-" + std::to_string(getpid()) + "-" + std::to_string(++n));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string program(const std::string& drive_set, const std::string& redirect = "") {
        std::ofstream(dir_ / "drives.toml") << drive_set;
        return "env SURFSCAN_DRIVES=drives.toml " + shell_quote(kBinary) + redirect;
    }
    fs::path dir_;
};

// Model and serial as a hostile drive might report them: a title change, a screen clear, a
// bell, colour, DEL and bytes 0x80-0xFF (0x9B is CSI on an 8-bit terminal).
const std::string kHostileDrive =
    "[[drive]]\nposition = 1\n"
    "model = \"\\u001B]2;INJECTED\\u0007\\u001B[2J\\u001B[31mRED\\u007F\\u001BcЫ\u00A0\"\n"
    "serial = \"\\u001B[5n\\u0007\\u0000\\u001BP\"\nsectors = 1000\n";

// No byte the drive sent stands in the output as a control: no bell, no title or device
// query, no C1 control in UTF-8 form.
void expect_no_drive_controls(const std::string& out) {
    EXPECT_EQ(out.find('\a'), std::string::npos);
    EXPECT_EQ(out.find("\x1b]2;INJ"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[31mRED"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[5n"), std::string::npos);
    EXPECT_EQ(out.find("\x1b" "c"), std::string::npos);
    EXPECT_EQ(out.find("\x1bP"), std::string::npos);
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (static_cast<unsigned char>(out[i]) == 0xC2 && static_cast<unsigned char>(out[i + 1]) < 0xA0)
            ADD_FAILURE() << "C1 control at byte " << i;
}

TEST_F(HardenTerminal, DriveTextWithControlBytesIsDrawnAsGlyphs) {
    Tmux t(dir_, program(kHostileDrive));
    ASSERT_TRUE(t.wait_for("]2;INJECTED")) << t.capture();
    t.keys("Enter");  // the information panel shows model and serial once more
    ASSERT_TRUE(t.wait_for("Серийный номер")) << t.capture();
    std::string screen = t.capture();
    EXPECT_NE(screen.find("←]2;INJECTED•←[2J←[31mRED⌂←cЫ"), std::string::npos) << screen;
    EXPECT_NE(screen.find("←[5n•"), std::string::npos) << screen;
    EXPECT_EQ(t.tmux("display -p -t s '#{pane_title}'").find("INJECTED"), std::string::npos);
    t.keys("Escape");  // cancels the range: the scan screen, then its closing Enter
    ASSERT_TRUE(t.wait_for("ТЕКУЩЕЕ LBA")) << t.capture();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("e-mail")) << t.capture();
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("EXIT=1")) << t.capture();
    std::string raw = t.raw_output();
    EXPECT_NE(raw.find("]2;INJECTED"), std::string::npos) << "the pane's output was not recorded";
    expect_no_drive_controls(raw);
}

TEST_F(HardenTerminal, DriveTextOnRedirectedStdoutHoldsNoControlBytes) {
    Tmux t(dir_, program(kHostileDrive, " >stdout.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the menu's text goes to the file
    t.keys("Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.keys("Escape Enter Escape");
    ASSERT_TRUE(t.wait_for("EXIT=1")) << t.capture();
    std::string out = read_file(dir_ / "stdout.txt");
    EXPECT_NE(out.find("]2;INJECTED"), std::string::npos) << out;
    for (unsigned char c : out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << "byte " << int(c);
    expect_no_drive_controls(out);
    expect_no_drive_controls(t.raw_output());
}

// "\r\n", digits, one of the eight log texts, 0x00, and nothing else, record after record.
bool whole_records_only(const std::string& log, std::size_t& records) {
    records = 0;
    for (std::size_t i = 0; i < log.size(); ++records) {
        if (log.compare(i, 2, "\r\n") != 0) return false;
        std::size_t end = log.find_first_not_of("0123456789", i + 2);
        if (end == std::string::npos || end == i + 2 || end - i - 2 > 10) return false;
        bool known = false;
        for (const auto& t : scan::kErrorTexts)
            known |= log.compare(end, 48, std::string(t.log_text.view()) + '\0') == 0;
        if (!known) return false;
        i = end + 48;
    }
    return true;
}

// A slow drive (paced at 2 MB/s) with a bad, unrepairable stretch in every 2,000 sectors.
std::string slow_drive_with_many_bad_sectors() {
    std::string toml = "[[drive]]\nposition = 1\nmodel = \"SLOW\"\nserial = \"S\"\nsectors = 400000\nmedia_mb_s = 2\n";
    for (uint32_t lba = 150; lba < 400000; lba += 2000)
        toml += "[[drive.defect]]\nlba = " + std::to_string(lba) + "\ncount = 3\nerror = \"UNC\"\nrepairable = false\n";
    return toml;
}

class HardenTerminalSignal : public HardenTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(HardenTerminalSignal, MidScanRestoresTheTerminalEndsBySignalAndKeepsWholeRecords) {
    const int signal_number = GetParam();
    std::mt19937 rng(static_cast<unsigned>(signal_number));
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        for (const char* f : {"go", "pane.raw", "ERROR.FIL", "pid"}) fs::remove(dir_ / f);
        // SIGINT comes from the keyboard (Ctrl-C); the shell itself ignores it meanwhile.
        Tmux t(dir_, "trap true INT; sh -c 'echo $$ > pid; exec " + program(slow_drive_with_many_bad_sectors()) + "'");
        ASSERT_TRUE(t.wait_for("e-mail")) << t.capture();
        t.keys("Enter");
        ASSERT_TRUE(t.wait_for("Выберите начальный")) << t.capture();
        t.keys("Enter");
        t.keys("Enter");
        ASSERT_TRUE(t.wait_for("ТЕКУЩЕЕ LBA")) << t.capture();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(150, 1500)(rng)));
        if (signal_number == SIGINT) {
            t.keys("C-c");
        } else {
            int pid = 0;
            std::ifstream(dir_ / "pid") >> pid;
            ASSERT_GT(pid, 0);
            ASSERT_EQ(kill(pid, signal_number), 0);
        }
        ASSERT_TRUE(t.wait_for("EXIT=" + std::to_string(128 + signal_number))) << t.capture();
        EXPECT_TRUE(t.wait_for("MODES icanon echo")) << t.capture();
        std::size_t records = 0;
        std::string log = read_file(dir_ / "ERROR.FIL");
        EXPECT_TRUE(whole_records_only(log, records)) << log.size() << " bytes";
        EXPECT_GT(records, 0u) << "the signal came before the first record: the test shows nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, HardenTerminalSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
