// A tiny program on the terminal front-end for the end-to-end tests: it draws code page 866
// text through the console, shows every key it receives as a hex code on row 10, and ends
// with status 3 on 'q' and 1 on Esc.
//   terminal_probe wait [pid-file]   blocks in bioskey between keys
//   terminal_probe busy [pid-file]   polls kbhit and writes to the screen without pause, as a scan does
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/terminal_frontend.h"

namespace {

void draw_sample() {
    con::clrscr();
    con::cprintf("%s", cp866::text(u8"Привет, мир! ▓▓██ ░▒").c_str());
    con::gotoxy(1, 2);
    con::cprintf("%s", cp866::text(u8"┌──┐ ╔══╗").c_str());
    con::gotoxy(1, 3);
    con::cprintf("%s", cp866::text(u8"│ok│ ║ok║").c_str());
    con::gotoxy(1, 4);
    con::cprintf("%s", cp866::text(u8"└──┘ ╚══╝").c_str());
    con::gotoxy(1, 5);
    con::cprintf("%s", "raw:\x01\x1b\x07\x7f:end");  // control bytes are cells, never sent raw
    con::gotoxy(1, 6);
    con::printf("%s\n", cp866::text(u8"PRINTF Модель").c_str());
    con::gotoxy(79, 25);
    con::cprintf("Z");
    con::gotoxy(1, 8);
    con::cprintf("READY");
}

void show_key(std::string& keys, int code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X ", code & 0xFFFF);
    keys += hex;
    if (keys.size() > 75) keys.erase(0, 5);
    con::gotoxy(1, 10);
    con::cprintf("%s", keys.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto frontend = platform::TerminalFrontend::open(error);
    if (!frontend) {
        std::fprintf(stderr, "terminal_probe: %s\n", error.c_str());
        return 2;
    }
    bool busy = argc > 1 && std::strcmp(argv[1], "busy") == 0;
    if (argc > 2) {
        if (FILE* f = std::fopen(argv[2], "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(getpid()));
            std::fclose(f);
        }
    }
    con::attach(frontend.get());
    draw_sample();
    con::gotoxy(1, 9);
    con::cprintf("%s", frontend->draws_unicode() ? "MODE unicode" : "MODE ascii");
    std::string keys;
    unsigned long spins = 0;
    for (;;) {
        if (busy) {
            while (!con::kbhit()) {
                con::gotoxy(60, 8);
                con::cprintf("%lu", static_cast<uint32_t>(++spins % 1000000));
            }
        }
        int code = con::bioskey(0);
        show_key(keys, code);
        if ((code & 0xFF) == 'q') con::exit(3);
        if (code == 0x011B) con::exit(1);
    }
}
