#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds, and runs the whole test suite:
# every test on the default build, then the unit tests again under the address and
# undefined-behaviour sanitizers, then the Windows build of the host and helper with its
# tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/ccache_env.sh
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs"
ctest --preset default

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -L unit

cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"
ctest --preset windows
