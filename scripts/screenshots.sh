#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshots/) from a real run of the
# program under Xvfb with openbox and a tray host.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test
[ -f build/CMakeCache.txt ] || cmake --preset dev
cmake --build --preset dev --parallel --target make_screenshots
scripts/session.sh --session openbox --tray --screen 1280x800 -- build/tests/make_screenshots "$PWD/docs/screenshots"
scripts/session.sh --session openbox --tray --monitors 2 -- build/tests/make_screenshots "$PWD/docs/screenshots"
