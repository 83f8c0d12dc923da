#!/usr/bin/env bash
# Installs what is missing, then runs the test command: CMakePresets.json's ci
# workflow, which configures and builds the test build (build/) and then runs,
# one test step after the other, the sanitizer build's offscreen suites, the
# Debian package installed, started and removed, the Windows build with its
# suites and installer under Wine, and every suite of the test build. Needs no
# display: the desktop tests start their own sessions.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
scripts/setup.sh test
echo "test.sh: packages there ($((SECONDS - started)) s)"
# Qt for Windows, built once and then taken from the cache, for the windows preset.
TOLUMAR_QT_WINDOWS=$(scripts/build-qt-windows.sh | tail -n1)
export TOLUMAR_QT_WINDOWS
echo "test.sh: Qt for Windows in $TOLUMAR_QT_WINDOWS"

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# At most four suites at once: more sessions than that on a small machine only wait on each other.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(($(nproc) < 4 ? $(nproc) : 4))}
exec cmake --workflow --preset ci
