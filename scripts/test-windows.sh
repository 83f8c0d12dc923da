#!/usr/bin/env bash
# Builds and tests what a Windows user gets: Qt for Windows (built once, then
# taken from the cache), tolumar.exe and the Windows test suites in
# build-windows/, the suites run under Wine through CTest, the zip and the
# installer, and the installed program on Wine's desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$repo/build-windows

step_started=$SECONDS
step() {
    echo "test-windows.sh: $1 ($((SECONDS - step_started)) s)"
    step_started=$SECONDS
}

qt=$(scripts/build-qt-windows.sh | tail -n1)
step "Qt for Windows ready in $qt"

# Every run gets a Wine prefix of its own. The server and its services start
# here, before CTest: started by the first test they would hold CTest's pipes.
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= WINEARCH=win64
# Wine maps non-ASCII file names only under a UTF-8 Unix locale, whatever the
# caller's is (C.UTF-8 is there in every Debian); the installed program's test
# and everything it starts inherit it.
export LC_ALL=C.UTF-8
mkdir -p "$build"
stop_wine() { wineserver -k 2>/dev/null && wineserver -w 2>/dev/null || true; }
stop_wine
rm -rf "$WINEPREFIX"
mkdir "$WINEPREFIX"
trap stop_wine EXIT
wineserver -p
wineboot -i </dev/null >"$build"/wineboot.log 2>&1
step "Wine prefix made"

# A build against another Qt (its cache key changed) starts afresh.
toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build"/CMakeCache.txt 2>/dev/null \
    || rm -rf "$build"/CMakeCache.txt "$build"/CMakeFiles
# Configured every time: cheap, and a configure that failed half-way leaves a
# cache without a build file.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$repo"/cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$build" --parallel "${TOLUMAR_JOBS:-6}"
step "tolumar.exe and the Windows suites built"

(cd "$build" && ctest -L windows --output-on-failure)
step "Windows suites passed under Wine"

scripts/package-windows.sh "$build" "$qt"
step "zip and installer made"

# The suites' Wine server is done; the installed program gets a prefix, a
# server and an X desktop of its own, where Wine's desktop is the window manager.
stop_wine
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build"/CMakeCache.txt)
scripts/xsession.sh --no-wm -- tests/tools/windows_installed.sh "$build/tolumar-$version-win64-setup.exe"
step "the installed program passed on Wine's desktop"
