#!/usr/bin/env bash
# Installs what is missing, builds (incrementally after the first time) and
# starts the program on the user's desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

# Said before installing and building, which take a while the first time.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no desktop to show the program on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    exit 1
fi

scripts/setup.sh run
[ -f build/CMakeCache.txt ] || cmake --preset dev
cmake --build --preset dev --parallel --target tolumar
exec build/tolumar "$@"
