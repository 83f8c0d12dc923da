#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through CTest.
# Needs no display: the desktop tests start their own X server, window manager
# and tray host.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
step() { echo "test.sh: $1 ($((SECONDS - started)) s)"; started=$SECONDS; }

scripts/setup.sh test
step "packages there"

# Configured every time: a build that run.sh configured before the test tools
# were there must still find them (libfaketime).
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel
step "built"

# The logic once more under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer: any report fails the run.
[ -f build-sanitize/CMakeCache.txt ] \
    || cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLUMAR_SANITIZE=ON
cmake --build build-sanitize --parallel
(cd build-sanitize && ctest -L offscreen --output-on-failure)
step "sanitizer build passed"

# The Debian package, installed, started and removed again.
scripts/test-package.sh
step "Debian package passed"

# The Windows build, its suites under Wine, and its installer and zip.
scripts/test-windows.sh
step "Windows build passed"

cd build
ctest --output-on-failure --parallel "$(( $(nproc) < 4 ? $(nproc) : 4 ))"
