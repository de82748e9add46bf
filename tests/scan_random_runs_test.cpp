// Randomised whole runs: generated drive sets (defects of every kind, hangs, device faults,
// refused writes, vanishing drives) driven by generated key scripts (arrows, Enter, Esc, codes
// no keyboard gives, typed ahead or during a scan), each script closed by keys that leave any
// screen. On every run:
//  - the program ends only by Esc in the menu, with status 1, and never waits for a key
//    the script no longer holds;
//  - the range prompts show values from 0 to the drive's last sector only;
//  - a sector is written only right after its own one-sector verify failed with a named
//    error, and every command stays inside the drive;
//  - no status wait outlasts its bound, a scan whose drive stopped answering says so on
//    row 2, and no command reaches that drive afterwards within the scan;
//  - on a drive without faults whose defects all carry a named error, a scan that ran to its
//    end logs every sector of its range that stayed bad, once each, in LBA order, and nothing
//    else, in whole records.
// A few hundred cases by default; SURFSCAN_LONG_FUZZ=1 runs many more (or =N for N cases).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "run_watch.h"
#include "scan/error_table.h"
#include "scan_run.h"

namespace {

using testing_support::ScanRun;
using testing_support::ScanSeen;
using testing_support::WatchedFrontend;
using testing_support::WatchedPorts;
namespace keys = platform::keys;

constexpr auto kWaitLimit = std::chrono::milliseconds(30);
constexpr uint8_t kVerify = 0x40, kWrite = 0x30;
const std::set<uint8_t> kNamedErrors = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
const char* const kErrorNames[] = {"\"MED\"", "\"NM\"", "\"ABRT\"", "\"MCR\"", "\"IDNF\"", "\"MC\"", "\"UNC\"", "\"ICRC\""};

struct GeneratedDrive {
    int position;
    uint32_t sectors;
    bool exact;  // no faults, and every defect names its error
};

struct Case {
    std::string toml;
    std::vector<GeneratedDrive> drives;
    std::string script;  // for the failure message
};

class CaseGenerator {
public:
    explicit CaseGenerator(uint32_t seed) : rng_(seed) {}

    Case drive_set() {
        Case c;
        std::vector<int> positions = {1, 2, 3, 4, 5, 6};
        std::shuffle(positions.begin(), positions.end(), rng_);
        int count = pick(1, 3);
        if (chance(0.6) && std::find(positions.begin(), positions.begin() + count, 1) == positions.begin() + count)
            positions[0] = 1;  // the menu opens on position 1: make it likely to hold a drive
        for (int i = 0; i < count; ++i) c.drives.push_back(drive(positions[i], c.toml));
        return c;
    }

    void key_script(platform::ScriptedFrontend& f, std::string& shown) {
        int count = pick(0, 40);
        for (int i = 0; i < count; ++i) {
            uint16_t key = random_key();
            std::ostringstream one;
            one << std::hex << key;
            if (chance(0.5)) {
                f.push_key(key);
                shown += one.str() + " ";
            } else {
                unsigned polls = static_cast<unsigned>(pick(0, 400));
                f.push_key_after_polls(key, polls);
                shown += one.str() + "@" + std::to_string(polls) + " ";
            }
        }
        // Leaves any screen: Esc ends a prompt or the program, Enter a scan's closing wait.
        for (int i = 0; i < 2; ++i) f.push_keys({keys::Esc, keys::Enter, keys::Esc});
        shown += "| Esc Enter Esc x2";
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    uint32_t drive_size() {
        static const uint32_t edges[] = {0, 1, 2, 199, 200, 201, 202, 400, 401, 402, 1520, 1521, 3040, 4096};
        if (chance(0.4)) return edges[pick(0, std::size(edges) - 1)];
        return static_cast<uint32_t>(pick(1, chance(0.1) ? 40000 : 3000));
    }

    uint16_t random_key() {
        static const uint16_t common[] = {keys::Up, keys::Down, keys::Left, keys::Right, keys::Enter, keys::Esc};
        double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        if (r < 0.45) return common[pick(0, 3)];
        if (r < 0.75) return keys::Enter;
        if (r < 0.85) return keys::Esc;
        if (r < 0.92) return static_cast<uint16_t>(pick(0, 0xFFFF));             // any code at all
        return static_cast<uint16_t>(pick(0, 0xFF) << 8 | (chance(0.5) ? 0 : 13));  // look-alikes
    }

    GeneratedDrive drive(int position, std::string& toml) {
        GeneratedDrive d{position, drive_size(), true};
        toml += "[[drive]]\nposition = " + std::to_string(position) + "\nmodel = \"GEN " + std::to_string(position) +
                "\"\nserial = \"G\"\nsectors = " + std::to_string(d.sectors) + "\nbusy_reads = " +
                std::to_string(pick(0, 3)) + "\ndsc = " + (chance(0.5) ? "true" : "false") + "\n";
        if (d.sectors == 0) return d;
        uint32_t lba = 0;
        int defects = pick(0, 6);
        for (int i = 0; i < defects; ++i) {
            lba += static_cast<uint32_t>(pick(0, static_cast<int>(std::max<uint32_t>(1, d.sectors / 4))));
            if (lba >= d.sectors) break;
            uint32_t count = std::min<uint32_t>(d.sectors - lba, static_cast<uint32_t>(chance(0.1) ? pick(1, 300) : pick(1, 5)));
            std::string error;
            if (chance(0.8)) {
                error = kErrorNames[pick(0, 7)];
            } else {
                static const int raw[] = {0x00, 0x41, 0x84, 0x03, 0xFF, 0x11};
                error = std::to_string(raw[pick(0, std::size(raw) - 1)]);
                d.exact = false;
            }
            toml += "[[drive.defect]]\nlba = " + std::to_string(lba) + "\ncount = " + std::to_string(count) +
                    "\nerror = " + error + "\nrepairable = " + (chance(0.5) ? "true" : "false") + "\n";
            lba += count;
        }
        if (chance(0.3)) {
            d.exact = false;
            static const char* kinds[] = {"hang", "device-fault", "refuse-write", "vanish"};
            std::string kind = kinds[pick(0, 3)];
            toml += "[[drive.fault]]\nkind = \"" + kind + "\"\n";
            if (kind == "vanish")
                toml += "after_commands = " + std::to_string(pick(0, 60)) + "\n";
            else
                toml += "lba = " + std::to_string(pick(0, static_cast<int>(d.sectors - 1))) + "\n";
        }
        return d;
    }

    std::mt19937 rng_;
};

struct Record {
    uint32_t lba;
    bool whole;
};

// The records of a log; a record that is not "\r\n", digits, one of the eight log texts and
// 0x00 is reported as not whole, and the rest of the file is not read.
std::vector<Record> records_of(const std::string& log) {
    std::vector<Record> out;
    std::size_t i = 0;
    while (i < log.size()) {
        std::size_t digits_end = log.find_first_not_of("0123456789", i + 2);
        bool whole = log.compare(i, 2, "\r\n") == 0 && digits_end != std::string::npos && digits_end > i + 2 &&
                     digits_end - i - 2 <= 10;
        bool known_text = false;
        if (whole)
            for (const auto& t : scan::kErrorTexts)
                known_text |= log.compare(digits_end, 48, std::string(t.log_text.view()) + '\0') == 0;
        if (!whole || !known_text) {
            out.push_back({0, false});
            return out;
        }
        out.push_back({static_cast<uint32_t>(std::stoull(log.substr(i + 2, digits_end - i - 2))), true});
        i = digits_end + 48;
    }
    return out;
}

int position_of(int16_t base, int16_t device) {
    for (int p = 1; p <= 6; ++p)
        if (emu::EmulatedBus::base_port_of(p) == static_cast<uint16_t>(base) &&
            emu::EmulatedBus::select_byte_of(p) == static_cast<uint8_t>(device))
            return p;
    return 0;
}

// Aborts the test program, naming the case, when one run takes far longer than it can.
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void arm(int case_index) {
        std::lock_guard lock(mutex_);
        case_ = case_index;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        cv_.notify_all();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (!done_) {
            cv_.wait_until(lock, deadline_);
            if (!done_ && std::chrono::steady_clock::now() >= deadline_ && case_ >= 0) {
                std::fprintf(stderr, "case %d hangs\n", case_);
                std::abort();
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    int case_ = -1;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    std::thread thread_;
};

int case_count() {
    const char* long_run = std::getenv("SURFSCAN_LONG_FUZZ");
    if (!long_run || !*long_run || std::string(long_run) == "0") return 300;
    int n = std::atoi(long_run);
    return n > 1 ? n : 20000;
}

// Runs one case; returns the problems found, empty when every property held.
// Scans whose log was compared with the sectors that stayed bad, over all cases.
int exact_scans_checked = 0;

std::vector<std::string> run_case(uint32_t seed, Case& c) {
    CaseGenerator gen(seed);
    c = gen.drive_set();
    std::vector<std::string> problems;
    ScanRun run(c.toml);
    ata::set_wait_limit(kWaitLimit);
    gen.key_script(run.frontend, c.script);
    WatchedFrontend watched(run.frontend);
    WatchedPorts ports(run.bus(), watched);
    platform::install_port_backend(&ports);
    con::attach(&watched);

    std::map<int, const GeneratedDrive*> by_position;
    for (const auto& d : c.drives) by_position[d.position] = &d;
    int scans = 0;
    std::size_t commands_at_open = 0;
    watched.on_scan_open = [&](const ScanSeen&) { commands_at_open = run.bus().commands().size(); };
    watched.on_scan_close = [&](const ScanSeen& seen) {
        ++scans;
        const std::string where = "scan " + std::to_string(scans) + ": ";
        if (seen.stop_message != ata::drive_stopped())
            problems.push_back(where + "stop message " + std::to_string(seen.stop_message) + ", drive stopped " +
                               std::to_string(ata::drive_stopped()));
        std::vector<Record> logged = records_of(run.error_log());
        for (const Record& r : logged)
            if (!r.whole) problems.push_back(where + "a record that is not whole");
        int position = position_of(seen.base, seen.device);
        const GeneratedDrive* drive = by_position.count(position) ? by_position[position] : nullptr;
        // A scan that Esc may have cut short did not cover its range.
        if (!drive || !drive->exact || ata::drive_stopped() || seen.esc_read) return;
        // Esc on a range prompt opens the scan screen but verifies nothing: the log stays empty.
        const bool verified = run.bus().commands().size() > commands_at_open;
        std::vector<uint32_t> expected;
        for (uint32_t lba = static_cast<uint32_t>(seen.start); verified && lba <= seen.end; ++lba)
            if (run.bus().sector_bad(position, lba)) expected.push_back(lba);
        ++exact_scans_checked;
        std::vector<uint32_t> got;
        for (const Record& r : logged) got.push_back(r.lba);
        if (got != expected)
            problems.push_back(where + "log holds " + std::to_string(got.size()) + " records, " +
                               std::to_string(expected.size()) + " sectors of " + std::to_string(seen.start) + ".." +
                               std::to_string(seen.end) + " stayed bad");
    };

    int status = run.run();
    platform::install_port_backend(&run.bus());
    if (status != 1) problems.push_back("ended with status " + std::to_string(status));
    if (status == 1 && !watched.ended_by_esc_in_menu()) problems.push_back("ended other than by Esc in the menu");
    for (const auto& f : watched.range_faults()) problems.push_back("range prompt: " + f);
    if (ports.commands_after_stop() > 0)
        problems.push_back(std::to_string(ports.commands_after_stop()) + " commands after the drive stopped");
    if (ports.longest_status_wait() > 2 * kWaitLimit + std::chrono::milliseconds(200))
        problems.push_back("a status wait of " +
                           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(ports.longest_status_wait()).count()) +
                           " ms");

    const auto& cmds = run.bus().commands();
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        const auto& cmd = cmds[i];
        auto d = by_position.find(cmd.position);
        if ((cmd.command == kVerify || cmd.command == kWrite) && d != by_position.end()) {
            uint64_t last = uint64_t{cmd.lba} + (cmd.count == 0 ? 256 : cmd.count) - 1;
            if (last >= d->second->sectors)
                problems.push_back("command " + std::to_string(cmd.command) + " at " + std::to_string(cmd.lba) +
                                   " reaches past the drive");
        }
        if (cmd.command != kWrite) continue;
        const bool after_own_failed_verify =
            i > 0 && cmds[i - 1].command == kVerify && cmds[i - 1].count == 1 && cmds[i - 1].lba == cmd.lba &&
            cmds[i - 1].position == cmd.position && (cmds[i - 1].status & 0x01) && kNamedErrors.count(cmds[i - 1].error);
        if (!after_own_failed_verify)
            problems.push_back("sector " + std::to_string(cmd.lba) + " written without its own failed verify");
    }
    return problems;
}

TEST(HardenRandomRuns, EveryPropertyHoldsOnGeneratedDrivesAndKeys) {
    const int cases = case_count();
    Watchdog watchdog;
    int failures = 0;
    for (int i = 0; i < cases && failures < 5; ++i) {
        watchdog.arm(i);
        Case c;
        std::vector<std::string> problems = run_case(0x5EED0000u + static_cast<uint32_t>(i), c);
        if (problems.empty()) continue;
        ++failures;
        std::string all;
        for (const auto& p : problems) all += "  " + p + "\n";
        ADD_FAILURE() << "case " << i << ":\n" << all << "keys: " << c.script << "\ndrive set:\n" << c.toml;
    }
    // The log property is checked only on scans that ran to their end on fault-free drives;
    // the generator must produce enough of them.
    EXPECT_GT(exact_scans_checked, cases / 10) << exact_scans_checked;
    std::printf("%d cases, %d scans checked against the sectors that stayed bad\n", cases, exact_scans_checked);
}

}  // namespace
