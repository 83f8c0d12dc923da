#!/usr/bin/env bash
# Runs a Windows program under Wine; the Windows build's CMAKE_CROSSCOMPILING_EMULATOR,
# so CMake runs built tools and CTest runs the tests through it.
#
#   wine-run.sh [--dlls DIR]... PROGRAM [ARGUMENT]...
#
# DIRs (Qt's bin directory) and the MinGW runtime's go on the DLL search path.
# Wine keeps QT_* variables from the program: each is handed on as WINEQT_*,
# which Wine turns back. Qt's messages go to stderr, not to a debugger.
# WINEPREFIX defaults to one under the cache; the test scripts give every run a
# fresh one. Wine's own chatter stays off unless WINEDEBUG asks for it.
set -euo pipefail

dll_dirs=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
while [ "${1:-}" = --dlls ]; do
    dll_dirs=("$2" "${dll_dirs[@]}")
    shift 2
done
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--dlls DIR]... PROGRAM [ARGUMENT]..." >&2; exit 2; }

. "$(dirname "$0")"/wine-prefix.sh
wine_env "${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tolumar/wine-prefix}"

path=
for dir in "${dll_dirs[@]}"; do
    path+="${path:+;}Z:${dir//\//\\}" # Wine's Z: drive is /
done
export WINEPATH="$path${WINEPATH:+;$WINEPATH}"

export QT_FORCE_STDERR_LOGGING=1
while IFS='=' read -r name _; do
    export "WINE$name=${!name}"
done < <(env | grep -E '^QT_[A-Za-z0-9_]*=' || true)

exec wine "$@"
