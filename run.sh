#!/usr/bin/env bash
# Builds surfscan and starts it on the built-in emulated drives (no real disk is touched).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/build.sh >&2
exec ./build/src/surfscan "$@"
