// surfscan: the entry point. Chooses the port backend, opens the terminal and runs the menu.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/console.h"
#include "platform/port_bus.h"
#include "platform/terminal_frontend.h"
#include "shell/backend_choice.h"
#include "shell/menu.h"

namespace {

// Exit status for a wrong argument, a refused backend setting and a terminal that cannot be
// opened.
constexpr int kUsageError = 2;

// Gives getenv the exact signature of GetEnv, whose result is a pointer to const.
const char* read_env(const char* name) { return std::getenv(name); }

// Notices are shown before the menu takes the screen; on a terminal the user confirms them.
void show_notices(const std::vector<std::string>& notices) {
    for (const std::string& line : notices) std::cerr << line << '\n';
    // With input or error output redirected nobody may be there to press Enter, so the run goes on
    // without waiting.
    if (notices.empty() || !isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return;
    std::cerr << "Press Enter to continue (Ctrl-C quits)." << std::endl;
    std::string ignored;
    std::getline(std::cin, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs(shell::usage_text(), stdout);
            return 0;
        }
        std::cerr << "surfscan: takes no arguments (see surfscan --help)\n";
        return kUsageError;
    }

    shell::ChosenBackend chosen;
    try {
        chosen = shell::choose_backend(read_env);
    } catch (const shell::BackendChoiceError& e) {
        std::cerr << e.what() << '\n';
        return kUsageError;
    }

    show_notices(chosen.notices);
    std::string why;
    auto terminal = platform::TerminalFrontend::open(why);
    if (!terminal) {
        std::cerr << "surfscan: " << why << '\n';
        return kUsageError;
    }
    // Only raw pointers are handed over; chosen and terminal keep ownership and must outlive the
    // menu. Both calls come before run_menu because its first act is to draw the screen and probe
    // the ports.
    platform::install_port_backend(chosen.backend.get());
    con::attach(terminal.get());
    shell::run_menu();
}
