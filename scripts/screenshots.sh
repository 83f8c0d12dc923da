#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshots/) from a real run of the
# program under Xvfb with openbox and a tray host.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel --target make_screenshots
TOLUMAR_SESSION=openbox scripts/xsession.sh --tray --screen 1280x800 -- build/tests/make_screenshots "$PWD/docs/screenshots"
TOLUMAR_SESSION=openbox scripts/xsession.sh --tray --monitors 2 -- build/tests/make_screenshots "$PWD/docs/screenshots"
