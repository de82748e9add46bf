// Watches a whole run from outside the program: a front-end that passes everything on to the
// scripted one and notes when a scan screen opens and closes, what the range prompts showed and
// how the program ended; and a port backend in front of the emulated bus that times every
// status wait and notes commands sent to a drive after it stopped answering.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ata/protocol.h"
#include "platform/cp866.h"
#include "platform/frontend.h"
#include "platform/port_bus.h"
#include "platform/scripted_frontend.h"
#include "scan/state.h"

namespace testing_support {

// The scan screen's header begins with these two cells; the stop message on row 2 with the
// third; the menu box's corner stands at (25,3).
inline constexpr auto kHeaderStart = cp866::text(u8"ТЕ");
inline constexpr auto kStopMessageStart = cp866::text(u8"Н");
inline constexpr auto kMenuCorner = cp866::text(u8"┌");

inline bool shows_scan_header(const platform::Screen& s) {
    return s.cell(1, 1) == static_cast<uint8_t>(kHeaderStart.view()[0]) &&
           s.cell(2, 1) == static_cast<uint8_t>(kHeaderStart.view()[1]);
}
inline bool shows_menu(const platform::Screen& s) {
    return s.cell(25, 3) == static_cast<uint8_t>(kMenuCorner.view()[0]);
}

// The number shown at column 42 of a range prompt row, or -1 when the row is no prompt.
inline int64_t prompt_value(const platform::Screen& s, int row, const std::string& prompt_start) {
    if (!s.row_text(row).starts_with(prompt_start)) return -1;
    std::string text = s.text_at(42, row, 20);
    std::size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0) return -1;
    return std::stoll(text.substr(0, digits));
}

struct ScanSeen {
    int32_t start;
    uint32_t end;
    int16_t base, device;
    bool stop_message;
    bool esc_read;  // Esc was taken while the scan screen stood (it may have cut the scan short)
};

class WatchedFrontend final : public platform::Frontend {
public:
    explicit WatchedFrontend(platform::ScriptedFrontend& inner) : inner_(inner) {}

    // Called when a scan screen opens (am and cap1 hold the range) and when it is cleared.
    std::function<void(const ScanSeen&)> on_scan_open, on_scan_close;

    bool in_scan() const { return in_scan_; }
    bool ended_by_esc_in_menu() const { return ended_by_esc_in_menu_; }
    // Values shown on the range prompts that lay outside 0 to the drive's last sector.
    const std::vector<std::string>& range_faults() const { return range_faults_; }

    void screen_changed(const platform::Screen& s) override {
        track(s);
        inner_.screen_changed(s);
    }
    bool key_ready() override { return inner_.key_ready(); }
    uint16_t wait_key(const platform::Screen& s) override {
        track(s);
        check_prompts(s);
        last_wait_in_menu_ = shows_menu(s);
        last_key_ = inner_.wait_key(s);
        if (in_scan_ && last_key_ == platform::keys::Esc) seen_.esc_read = true;
        return last_key_;
    }
    void pause(const platform::Screen& s, unsigned seconds) override { inner_.pause(s, seconds); }
    [[noreturn]] void end_program(int status) override {
        ended_by_esc_in_menu_ = last_wait_in_menu_ && last_key_ == platform::keys::Esc;
        inner_.end_program(status);
    }
    bool printf_reaches_screen() const override { return inner_.printf_reaches_screen(); }
    void write_stdout(std::string_view bytes) override { inner_.write_stdout(bytes); }

private:
    void track(const platform::Screen& s) {
        bool header = shows_scan_header(s);
        if (!in_scan_ && header) {
            in_scan_ = true;
            seen_ = {scan::am, scan::cap1, ata::Hard1, ata::Num1, false, false};
            if (on_scan_open) on_scan_open(seen_);
        } else if (in_scan_ && !header) {
            in_scan_ = false;
            if (on_scan_close) on_scan_close(seen_);
        }
        if (in_scan_ && s.cell(1, 2) == static_cast<uint8_t>(kStopMessageStart.view()[0])) seen_.stop_message = true;
    }
    void check_prompts(const platform::Screen& s) {
        static const std::string start_prompt = "Выберите начальный";
        static const std::string end_prompt = "Выберите конечный";
        for (auto [row, prompt] : {std::pair{5, &start_prompt}, std::pair{6, &end_prompt}}) {
            int64_t v = prompt_value(s, row, *prompt);
            if (v < 0 && s.row_text(row).starts_with(*prompt))
                range_faults_.push_back("row " + std::to_string(row) + " shows no number: " + s.row_text(row));
            if (v >= 0 && (scan::cap1 == 0 || v > int64_t{scan::cap1} - 1))
                range_faults_.push_back("row " + std::to_string(row) + " shows " + std::to_string(v) +
                                        " on a drive of " + std::to_string(scan::cap1) + " sectors");
        }
    }

    platform::ScriptedFrontend& inner_;
    bool in_scan_ = false;
    ScanSeen seen_{};
    bool last_wait_in_menu_ = false;
    uint16_t last_key_ = 0;
    bool ended_by_esc_in_menu_ = false;
    std::vector<std::string> range_faults_;
};

class WatchedPorts final : public platform::PortBackend {
public:
    using Clock = std::chrono::steady_clock;
    WatchedPorts(platform::PortBackend& inner, const WatchedFrontend& frontend) : inner_(inner), frontend_(frontend) {}

    // The longest run of Status readings during a scan with no other port access between them.
    // (The probes of the menu count their readings instead of timing them.)
    Clock::duration longest_status_wait() const { return longest_; }
    // Commands written to the scan's drive after a wait on it ran out, within that scan.
    unsigned commands_after_stop() const { return commands_after_stop_; }

    uint8_t in8(uint16_t port) override {
        if ((port & 7) == 7 && frontend_.in_scan()) {
            Clock::time_point now = Clock::now();
            if (!in_wait_) {
                in_wait_ = true;
                wait_began_ = now;
            } else if (now - wait_began_ > longest_) {
                longest_ = now - wait_began_;
            }
        } else {
            in_wait_ = false;
        }
        return inner_.in8(port);
    }
    void out8(uint16_t port, uint8_t value) override {
        in_wait_ = false;
        if ((port & 7) == 7 && frontend_.in_scan() && ata::drive_stopped()) ++commands_after_stop_;
        inner_.out8(port, value);
    }
    uint16_t in16(uint16_t port) override {
        in_wait_ = false;
        return inner_.in16(port);
    }
    void out16(uint16_t port, uint16_t value) override {
        in_wait_ = false;
        inner_.out16(port, value);
    }

private:
    platform::PortBackend& inner_;
    const WatchedFrontend& frontend_;
    bool in_wait_ = false;
    Clock::time_point wait_began_{};
    Clock::duration longest_{};
    unsigned commands_after_stop_ = 0;
};

}  // namespace testing_support
