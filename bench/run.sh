#!/usr/bin/env bash
# Builds a release build with the benchmarks in build-bench/ and runs them. Extra arguments go
# to the benchmark program (e.g. --benchmark_filter=scan_headless).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSURFSCAN_BENCH=ON -DSURFSCAN_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target surfscan_bench
exec ./build-bench/bench/surfscan_bench "$@"
