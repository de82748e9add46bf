#!/usr/bin/env bash
# Builds surfscan with its tests and runs them all.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
