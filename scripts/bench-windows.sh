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
toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build"/CMakeCache.txt 2>/dev/null \
    || rm -rf "$build"/CMakeCache.txt "$build"/CMakeFiles
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLUMAR_BENCH=ON -DBUILD_TESTING=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_CHAINLOAD_TOOLCHAIN_FILE="$repo"/cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$build" --parallel "${TOLUMAR_JOBS:-6}" --target tolumar bench_floor bench_latency

# A prefix of its own, with a CJK font where Windows would have its own.
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= WINEARCH=win64
# Wine maps non-ASCII file names only in a UTF-8 locale.
export LANG=C.UTF-8
unset LC_ALL
stop_wine() { wineserver -k 2>/dev/null && wineserver -w 2>/dev/null || true; }
stop_wine
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap stop_wine EXIT
wineserver -p
wineboot -i </dev/null >"$build"/wineboot.log 2>&1
for family in "SimSun" "NSimSun" "Microsoft YaHei" "Microsoft YaHei UI" "SimHei" "MS Shell Dlg" "MS Shell Dlg 2"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
done
# The next server's services start on the bench's X server, with its first program.
stop_wine
wineserver -p

# The session's Qt settings are for the Linux build; the Windows Qt takes its own.
scripts/xsession.sh --tray --screen 1920x1080 -- env -u QT_QPA_PLATFORM "$driver" measure wine-1920x1080 "$out" \
    --idle --runs "${2:-5}" --no-simd --programs "$build" \
    --launcher "$repo/scripts/wine-run.sh --dlls $qt/bin"
