// One whole run of the program (menu, scans, Esc) against an emulated drive set, driven by a
// key script, in a directory of its own so that "ERROR.FIL" can be read back.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ata/protocol.h"
#include "emu/drive_set.h"
#include "emu/emulated_bus.h"
#include "platform/console.h"
#include "platform/scripted_frontend.h"
#include "scan/state.h"
#include "shell/menu.h"
#include "shell/scripted_run.h"
#include "temp_dir.h"

namespace testing_support {

using ScreenRows = std::array<std::string, 26>;  // [1..25] as UTF-8, [0] unused

inline ScreenRows rows_of(const platform::Screen& s) {
    ScreenRows r;
    for (int row = 1; row <= 25; ++row) r[row] = s.row_text(row);
    return r;
}

class ScanRun {
public:
    explicit ScanRun(const std::string& drive_set_toml)
        : bus_(std::make_unique<emu::EmulatedBus>(emu::parse_drive_set(drive_set_toml, "test.toml"))) {
        ata::reset_protocol_state();
        scan::reset_scan_state();
        shell::reset_menu_state();
        ata::set_wait_limit(std::chrono::milliseconds(200));
        platform::install_port_backend(bus_.get());
        con::attach(&frontend);
        frontend.on_wait_key = [this](const platform::Screen& s) { waits.push_back(rows_of(s)); };
    }
    ~ScanRun() {
        con::attach(nullptr);
        platform::install_port_backend(nullptr);
        ata::set_wait_limit(std::chrono::milliseconds(30000));
    }

    // Runs the program; the exit status, or -1 when the key script ran out first.
    int run() { return shell::run_menu_until_exit(); }

    // The screen at the last key taken while row 1 showed the scan header: the scan's
    // closing wait for Enter (keys typed during a scan are taken there too, earlier).
    const ScreenRows* scan_screen() const {
        for (auto w = waits.rbegin(); w != waits.rend(); ++w)
            if ((*w)[1].starts_with("ТЕКУЩЕЕ LBA:")) return &*w;
        return nullptr;
    }
    std::string error_log() const { return read_file(dir_.path() / "ERROR.FIL"); }
    emu::EmulatedBus& bus() { return *bus_; }

    platform::ScriptedFrontend frontend;
    std::vector<ScreenRows> waits;

private:
    TempDir dir_;
    std::unique_ptr<emu::EmulatedBus> bus_;
};

// A drive-set file with one drive on position 1.
inline std::string one_drive(uint32_t sectors, const std::string& extra = "") {
    return "[[drive]]\nposition = 1\nmodel = \"TEST DRIVE\"\nserial = \"T1\"\nsectors = " +
           std::to_string(sectors) + "\n" + extra;
}

inline std::string defect(uint32_t lba, const std::string& error, bool repairable, uint32_t count = 1) {
    return "[[drive.defect]]\nlba = " + std::to_string(lba) + "\ncount = " + std::to_string(count) +
           "\nerror = " + error + "\nrepairable = " + (repairable ? "true" : "false") + "\n";
}

}  // namespace testing_support
