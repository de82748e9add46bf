// The unbounded-by-count waits of the scan, bounded by time instead so that a hung or removed
// drive cannot hold the program for ever.
#include <chrono>

#include "ata/protocol.h"
#include "ata/status_waits.h"
#include "platform/long_wait.h"
#include "platform/port_bus.h"

namespace ata {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds limit{30000};
bool stopped = false;

// The clock is read only every this many passes, so a wait that ends quickly costs no clock
// reading at all.
constexpr unsigned kPassesPerClockCheck = 1024;

// Tracks the time a wait has taken, starting the clock only once the wait turns out long.
class Deadline {
public:
    bool expired() {
        if (++passes_ % kPassesPerClockCheck != 0) return false;
        platform::long_wait_tick();
        Clock::time_point now = Clock::now();
        if (!started_) {
            started_ = true;
            end_ = now + limit;
            return false;
        }
        return now >= end_;
    }

private:
    unsigned passes_ = 0;
    bool started_ = false;
    Clock::time_point end_{};
};

uint16_t status_port() { return static_cast<uint16_t>(Hard1 + kStatus); }

bool ended_without_data_phase(uint8_t s) {
    return (s & (kBsy | kDrdy | kDrq | kErr)) == (kDrdy | kErr) && (s & kDf) == 0;
}

}  // namespace

void set_wait_limit(std::chrono::milliseconds l) { limit = l; }
bool drive_stopped() { return stopped; }
void clear_drive_stopped() { stopped = false; }

namespace {

// wait_status from its first check of the time on, once the first pass has found neither value.
[[gnu::noinline]] uint8_t keep_waiting(uint16_t port, uint8_t first, uint8_t second) {
    Deadline deadline;
    for (;;) {
        if (deadline.expired()) {
            stopped = true;
            return 0;
        }
        if (status_matches(port_in8(port), first)) return first;
        if (status_matches(port_in8(port), second)) return second;
    }
}

}  // namespace

// The first pass is kept apart: most waits of a scan end there, and then no deadline is kept.
uint8_t wait_status(uint8_t first, uint8_t second) {
    const uint16_t port = status_port();
    if (status_matches(port_in8(port), first)) return first;
    if (status_matches(port_in8(port), second)) return second;
    return keep_waiting(port, first, second);
}

DataPhase wait_data_request() {
    const uint16_t port = status_port();
    Deadline deadline;
    // A command refused without a data phase ends with ERR set and DRQ clear. Right after the
    // command is written the register may still show the previous command's ending, so that
    // reading counts only once it has stood unchanged for a while.
    constexpr auto kRefusalSettles = std::chrono::milliseconds(1);
    bool refusal_seen = false;
    Clock::time_point refusal_since{};
    auto refused = [&](uint8_t s) {
        if (!ended_without_data_phase(s)) {
            refusal_seen = false;
            return false;
        }
        Clock::time_point now = Clock::now();
        if (!refusal_seen) {
            refusal_seen = true;
            refusal_since = now;
            return false;
        }
        return now - refusal_since >= kRefusalSettles;
    };
    for (;;) {
        uint8_t s = port_in8(port);
        if (status_matches(s, kDataRequest)) return DataPhase::Ready;
        if (refused(s)) return DataPhase::Refused;
        s = port_in8(port);
        if (status_matches(s, kDataRequestError)) return DataPhase::Ready;
        if (refused(s)) return DataPhase::Refused;
        if (deadline.expired()) {
            stopped = true;
            return DataPhase::TimedOut;
        }
    }
}

}  // namespace ata
