#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through CTest.
# Needs no display: the desktop tests start their own X server, window manager
# and tray host.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel
cd build
ctest --output-on-failure
