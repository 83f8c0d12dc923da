#!/usr/bin/env bash
# The bench's measurements of the Windows build, under Wine on a private X
# server with a window manager and a tray host at 1920x1080, as scripts/bench.sh
# takes them of the Linux build (whose driver, in build-bench/, runs them), and
# the JPEG rests once more with libjpeg-turbo's SIMD switched off. Called by
# scripts/bench.sh --windows, which prints them next to the Linux build's.
#
#   scripts/bench-windows.sh OUT.tsv [--runs N]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bench-windows.sh OUT.tsv [--runs N]" >&2; exit 2; }
out=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
cd "$(dirname "$0")/.."
repo=$PWD
build=$repo/build-windows-bench
driver=$repo/build-bench/bench/bench_driver
[ -x "$driver" ] || { echo "bench-windows.sh: no $driver; run scripts/bench.sh --windows" >&2; exit 2; }

qt=$(scripts/build-qt-windows.sh | tail -n1)
export TOLUMAR_QT_WINDOWS=$qt
toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build"/CMakeCache.txt 2>/dev/null \
    || rm -rf "$build"/CMakeCache.txt "$build"/CMakeFiles
cmake --preset windows-bench >/dev/null
cmake --build --preset windows-bench --parallel "${TOLUMAR_JOBS:-6}"

# A prefix of its own, with a CJK font where Windows would have its own.
. scripts/wine-prefix.sh
wine_env "$build"/wine-prefix
trap stop_wine EXIT
make_wine_prefix --cjk-fonts

# The session's Qt settings are for the Linux build; the Windows Qt takes its own.
scripts/session.sh --session openbox --tray --screen 1920x1080 -- env -u QT_QPA_PLATFORM "$driver" measure wine-1920x1080 "$out" \
    --idle --runs "${2:-5}" --no-simd --programs "$build" \
    --launcher "$repo/scripts/wine-run.sh --dlls $qt/bin"
