#!/usr/bin/env bash
# Builds the Debian package, validates it and its desktop data, installs it,
# starts the installed program under Xvfb with a window manager, ends it from
# its exit button, has GNOME Shell and Plasma show its windows as the installed
# entry's, and removes the package again. Run by scripts/test.sh after
# the test build (build/), whose desktop test drives the installed binary.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -f build-pkg/CMakeCache.txt ] \
    || cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build-pkg --parallel
rm -f build-pkg/tolumar_*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
deb=$(ls "$PWD"/build-pkg/tolumar_*.deb)
echo "package: $(basename "$deb")"

desktop-file-validate build-pkg/data/org.tolumar.Tolumar.desktop
appstreamcli validate --no-net build-pkg/data/org.tolumar.Tolumar.metainfo.xml
report=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -n "$report" ] && echo "$report"
if grep -q '^E:' <<<"$report"; then echo "test-package.sh: lintian reports errors" >&2; exit 1; fi

if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
# One package test at a time on a machine: two clones' runs would install and
# remove the same package under each other.
lock=/run/lock/tolumar-package-test.lock
[ -w "${lock%/*}" ] || lock=${TMPDIR:-/tmp}/tolumar-package-test.lock
exec 9>"$lock"
flock 9
if dpkg-query -W -f='${Status}' tolumar 2>/dev/null | grep -q 'install ok installed'; then
    echo "test-package.sh: tolumar is installed already; leaving it alone" >&2
    exit 1
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "$deb" >/dev/null
trap '"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove -y -q tolumar >/dev/null 2>&1 || true' EXIT

for f in /usr/bin/tolumar /usr/share/applications/org.tolumar.Tolumar.desktop \
         /usr/share/icons/hicolor/scalable/apps/org.tolumar.Tolumar.svg \
         /usr/share/icons/hicolor/48x48/apps/org.tolumar.Tolumar.png \
         /usr/share/icons/hicolor/256x256/apps/org.tolumar.Tolumar.png \
         /usr/share/metainfo/org.tolumar.Tolumar.metainfo.xml; do
    [ -e "$f" ] || { echo "test-package.sh: $f was not installed" >&2; exit 1; }
done
desktop-file-validate /usr/share/applications/org.tolumar.Tolumar.desktop

# The session's servers get no copy of the lock: one left behind would hold it.
TOLUMAR_EXE=/usr/bin/tolumar TOLUMAR_SESSION=openbox scripts/xsession.sh -- build/tests/tst_exits \
    "exit_ends_with_zero:exit button, normal, idle" "exit_ends_with_zero:exit button, closed and restored, idle" 9>&-
# GNOME Shell and Plasma tie the installed program's windows to its entry.
for shell in gnome-wayland plasma; do
    TOLUMAR_EXE=/usr/bin/tolumar scripts/shell-session.sh --shell $shell -- \
        build/tests/tst_shells windows_belong_to_the_installed_entry 9>&-
done

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove -y -q tolumar >/dev/null
trap - EXIT
if [ -e /usr/bin/tolumar ] || [ -e /usr/share/applications/org.tolumar.Tolumar.desktop ]; then
    echo "test-package.sh: files are left after removal" >&2
    exit 1
fi
echo "package: built, validated, installed, started, ended with status 0, removed"
