/*
 * Puts a pseudo-terminal in place of the process's standard input and output and logs the size and
 * time of each read from its master side on a second thread. finish() undoes the redirection and
 * joins that thread, after which the log can be read without a lock.
 */
#include "pty_terminal.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace bench {

PtyTerminal::PtyTerminal() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    arrivals_.reserve(1 << 20);
    // Text still buffered for the earlier output would otherwise come out on the pseudo-terminal.
    std::fflush(stdout);
    saved_stdin_ = dup(STDIN_FILENO);
    saved_stdout_ = dup(STDOUT_FILENO);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    drain_thread_ = std::thread([this] { drain(); });
}

PtyTerminal::~PtyTerminal() {
    finish();
    // Closed only after finish() has joined the thread that reads from it.
    close(master_);
}

void PtyTerminal::type(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the rest goes round again.
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

const std::vector<PtyTerminal::Arrival>& PtyTerminal::finish() {
    if (finished_) return arrivals_;
    finished_ = true;
    std::fflush(stdout);
    dup2(saved_stdin_, STDIN_FILENO);
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdin_);
    close(saved_stdout_);
    // With the last slave descriptor closed, reading the master side ends with EIO.
    close(slave_);
    drain_thread_.join();
    return arrivals_;
}

void PtyTerminal::drain() {
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        arrivals_.push_back({Clock::now(), static_cast<uint32_t>(n)});
    }
}

}  // namespace bench
