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

qt=${TOLUMAR_QT_WINDOWS:-$(scripts/build-qt-windows.sh | tail -n1)}
export TOLUMAR_QT_WINDOWS=$qt
step "Qt for Windows ready in $qt"

# Every run gets a Wine prefix of its own.
. scripts/wine-prefix.sh
wine_env "$build"/wine-prefix
mkdir -p "$build"
trap stop_wine EXIT
make_wine_prefix --keep-desktop
step "Wine prefix made"

# A build against another Qt (its cache key changed) starts afresh.
toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build"/CMakeCache.txt 2>/dev/null \
    || rm -rf "$build"/CMakeCache.txt "$build"/CMakeFiles
# Configured every time: cheap, and a configure that failed half-way leaves a
# cache without a build file.
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "${TOLUMAR_JOBS:-6}"
step "tolumar.exe and the Windows suites built"

ctest --preset windows-suites
step "Windows suites passed under Wine"

scripts/package-windows.sh "$build" "$qt"
step "zip and installer made"

# The suites' Wine server is done; the installed program gets a prefix, a
# server and an X desktop of its own, where Wine's desktop is the window manager.
stop_wine
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build"/CMakeCache.txt)
scripts/session.sh --session no-wm -- tests/tools/windows_installed.sh "$build/tolumar-$version-win64-setup.exe"
step "the installed program passed on Wine's desktop"
