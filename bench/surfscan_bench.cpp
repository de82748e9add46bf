// surfscan's speed, measured on emulated drives (nothing here touches a real disk):
//   1 scan_headless      whole scan of the largest 28-bit drive through the real menu and scan
//   2 scan_terminal      the same scan drawn by the terminal front-end into a pseudo-terminal
//   3 protocol_floor     the same blocks through the protocol alone
//   4 scan_defects_1pct  scan 1 on a drive with one bad (repairable) sector in 1 % of its blocks
//   5 menu_probe         the menu's probe of six positions, four of them empty
// Each scan figure is the time from the Enter on the end prompt to the closing wait for Enter.
// Port accesses are counted in a separate pass through a counting backend, so the timed
// passes run on the emulated bus itself.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bench_drives.h"
#include "program_run.h"
#include "protocol_runs.h"

namespace {

using bench::ProgramRun;

constexpr uint32_t kDefectEveryBlocks = 100;  // 1 % of the blocks
constexpr double kSectors = bench::kLargestLastLba + 1.0;
constexpr double kBlocks = bench::kLargestBlocks;
constexpr int kRepetitions = 15;
constexpr unsigned kProbesPerPass = 20;

benchmark::Counter plain(double value) { return benchmark::Counter(value); }
// Printed as is, without k/M/G scaling.
benchmark::Counter exact(double value) {
    return benchmark::Counter(value, benchmark::Counter::kDefaults, benchmark::Counter::kIs1000);
}

// Whether the run scanned the whole drive: the closing screen shows the last LBA as current.
bool scanned_whole_drive(const ProgramRun& run) {
    return run.complete() && run.scan_end().row1.starts_with("ТЕКУЩЕЕ LBA: " + std::to_string(bench::kLargestLastLba) + " ");
}

using RunFunction = ProgramRun (*)(const emu::DriveSet&, bool);

// One timed scan a repetition, then once per benchmark a counting pass for the port figure.
void scan_benchmark(benchmark::State& state, RunFunction run_program, uint32_t defect_every_blocks) {
    const emu::DriveSet drives = bench::largest_drive(defect_every_blocks);
    ProgramRun timed;
    for (auto _ : state) {
        timed = run_program(drives, false);
        if (!scanned_whole_drive(timed)) {
            state.SkipWithError("the scan did not cover the whole drive");
            return;
        }
        state.SetIterationTime(timed.scan_seconds());
    }
    static std::map<RunFunction, std::map<uint32_t, double>> ports_per_block;
    auto& ports = ports_per_block[run_program];
    if (!ports.contains(defect_every_blocks))
        ports[defect_every_blocks] = run_program(drives, true).scan_port_accesses() / kBlocks;

    const double seconds = timed.scan_seconds();
    state.counters["sectors/s"] = plain(kSectors / seconds);
    state.counters["ns/block"] = exact(seconds * 1e9 / kBlocks);
    state.counters["ports/block"] = exact(ports[defect_every_blocks]);
    state.counters["allocs"] = exact(static_cast<double>(timed.scan_allocations()));
    if (run_program == &bench::run_on_pty) {
        state.counters["term_bytes"] = plain(static_cast<double>(timed.scan_terminal_bytes));
        state.counters["run_term_bytes"] = plain(static_cast<double>(timed.terminal_bytes));
        state.counters["updates/s"] = exact(timed.scan_updates / seconds);
        state.counters["max_gap_ms"] = exact(timed.longest_gap_seconds * 1e3);
    }
    if (defect_every_blocks > 0) state.counters["bad_blocks"] = exact(bench::defect_count(defect_every_blocks));
}

void protocol_floor(benchmark::State& state) {
    bench::ProtocolRun timed;
    for (auto _ : state) {
        timed = bench::run_protocol_floor(false);
        state.SetIterationTime(timed.seconds);
    }
    static const double ports = bench::run_protocol_floor(true).port_accesses / kBlocks;
    state.counters["sectors/s"] = plain(kBlocks * 200 / timed.seconds);
    state.counters["ns/block"] = exact(timed.seconds * 1e9 / kBlocks);
    state.counters["ports/block"] = exact(ports);
    state.counters["allocs"] = exact(static_cast<double>(timed.allocations));
}

void menu_probe(benchmark::State& state) {
    bench::ProtocolRun timed;
    for (auto _ : state) {
        timed = bench::run_menu_probe(kProbesPerPass, false);
        state.SetIterationTime(timed.seconds / kProbesPerPass);
    }
    static const double ports = bench::run_menu_probe(1, true).port_accesses;
    state.counters["ms/probe"] = exact(timed.seconds * 1e3 / kProbesPerPass);
    state.counters["ports/probe"] = plain(ports);
}

// Keeps the median of each benchmark's repetitions (or its one run) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.error_occurred) continue;
            if (run.aggregate_name == "median" || (run.aggregate_name.empty() && !medians_.contains(name)))
                medians_[name] = run.counters;
        }
    }

    std::optional<double> figure(const std::string& benchmark, const std::string& counter) const {
        auto b = medians_.find(benchmark);
        if (b == medians_.end()) return std::nullopt;
        auto c = b->second.find(counter);
        if (c == b->second.end()) return std::nullopt;
        return c->second.value;
    }

private:
    std::map<std::string, benchmark::UserCounters> medians_;
};

void print_goal(const char* what, std::optional<double> value, double goal, bool at_most, const char* unit) {
    if (!value) {
        std::printf("  %-44s not measured\n", what);
        return;
    }
    const bool met = at_most ? *value <= goal : *value >= goal;
    std::printf("  %-44s %12.4g %-9s goal %s %-8.4g %s\n", what, *value, unit, at_most ? "<=" : ">=", goal,
                met ? "met" : "NOT MET");
}

std::optional<double> ratio(std::optional<double> x, std::optional<double> y) {
    if (!x || !y || *y == 0) return std::nullopt;
    return *x / *y;
}

void print_summary(const SummaryReporter& r) {
    auto scan1 = r.figure("1_scan_headless", "ns/block");
    auto scan2 = r.figure("2_scan_terminal", "ns/block");
    auto floor = r.figure("3_protocol_floor", "ns/block");
    auto scan4 = r.figure("4_scan_defects_1pct", "ns/block");
    std::optional<double> per_bad_block;
    if (scan1 && scan4) per_bad_block = (*scan4 - *scan1) * kBlocks / bench::defect_count(kDefectEveryBlocks) / 1e3;
    std::optional<double> scan1_seconds;
    if (scan1) scan1_seconds = *scan1 * kBlocks / 1e9;
    std::optional<double> term_mb;
    if (auto bytes = r.figure("2_scan_terminal", "run_term_bytes")) term_mb = *bytes / 1e6;

    std::printf("\nSummary (medians):\n");
    print_goal("scan 1: sectors per second", r.figure("1_scan_headless", "sectors/s"), 2e9, false, "");
    print_goal("scan 1: whole 28-bit range", scan1_seconds, 0.15, true, "s");
    print_goal("ratio 1/3 (scan / protocol floor, per block)", ratio(scan1, floor), 1.5, true, "");
    print_goal("ratio 2/1 (terminal / headless, per block)", ratio(scan2, scan1), 1.2, true, "");
    print_goal("scan 2: bytes to the terminal, whole run", term_mb, 2, true, "MB");
    print_goal("scan 2: screen updates during the scan", r.figure("2_scan_terminal", "updates/s"), 30, false, "per s");
    print_goal("scan 2: longest time without an update", r.figure("2_scan_terminal", "max_gap_ms"), 1000.0 / 30, true, "ms");
    print_goal("allocations during scan 1", r.figure("1_scan_headless", "allocs"), 0, true, "");
    print_goal("allocations during scan 2", r.figure("2_scan_terminal", "allocs"), 0, true, "");
    print_goal("allocations during scan 4", r.figure("4_scan_defects_1pct", "allocs"), 0, true, "");
    print_goal("probe of six positions, four empty", r.figure("5_menu_probe", "ms/probe"), 50, true, "ms");
    if (per_bad_block) std::printf("  %-44s %12.4g us\n", "scan 4: extra cost per failed block", *per_bad_block);
}

}  // namespace

int main(int argc, char** argv) {
    // Each repetition of a scan is one whole program run; the medians make the summary.
    for (auto* b : {benchmark::RegisterBenchmark("1_scan_headless", scan_benchmark, &bench::run_headless, 0u),
                    benchmark::RegisterBenchmark("2_scan_terminal", scan_benchmark, &bench::run_on_pty, 0u),
                    benchmark::RegisterBenchmark("3_protocol_floor", protocol_floor),
                    benchmark::RegisterBenchmark("4_scan_defects_1pct", scan_benchmark, &bench::run_headless,
                                                 kDefectEveryBlocks)})
        b->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("5_menu_probe", menu_probe)
        ->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // The scan writes its error log into the current directory: give it one of its own.
    std::string dir = (std::filesystem::temp_directory_path() / "surfscan-bench-XXXXXX").string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
        std::perror("surfscan_bench: temporary directory");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter);
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
}
