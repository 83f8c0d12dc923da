#!/usr/bin/env bash
# The Debian package's steps, each a CTest entry of the test build (cmake/ci-tests.cmake,
# `ctest --preset package`): the fixtures build (the package preset's workflow,
# then the package and its desktop data validated) and install it, the checks
# of the installed program need it, and the cleanup removes it again.
#
#   scripts/package.sh build|install|files|remove
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
apt() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@" >/dev/null; }
installed() { dpkg-query -W -f='${Status}' tolumar 2>/dev/null | grep -q 'install ok installed'; }
files=(/usr/bin/tolumar /usr/share/applications/org.tolumar.Tolumar.desktop
       /usr/share/icons/hicolor/scalable/apps/org.tolumar.Tolumar.svg
       /usr/share/icons/hicolor/48x48/apps/org.tolumar.Tolumar.png
       /usr/share/icons/hicolor/256x256/apps/org.tolumar.Tolumar.png
       /usr/share/metainfo/org.tolumar.Tolumar.metainfo.xml)

case "${1:-}" in
    build)
        # A package an earlier run of this checkout left installed goes first.
        if [ -e build-pkg/installed-here ] && installed; then apt remove tolumar; fi
        rm -f build-pkg/tolumar_*.deb build-pkg/installed-here
        cmake --workflow --preset package >/dev/null
        deb=$(ls build-pkg/tolumar_*.deb)
        echo "package: $(basename "$deb")"
        desktop-file-validate build-pkg/data/org.tolumar.Tolumar.desktop
        appstreamcli validate --no-net build-pkg/data/org.tolumar.Tolumar.metainfo.xml
        report=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
        [ -n "$report" ] && echo "$report"
        if grep -q '^E:' <<<"$report"; then echo "package.sh: lintian reports errors" >&2; exit 1; fi
        ;;
    install)
        # One package test at a time on a machine: two clones' runs would install
        # and remove the same package under each other.
        lock=/run/lock/tolumar-package-test.lock
        [ -w "${lock%/*}" ] || lock=${TMPDIR:-/tmp}/tolumar-package-test.lock
        exec 9>"$lock"
        flock 9
        if installed; then
            echo "package.sh: tolumar is installed already; leaving it alone" >&2
            exit 1
        fi
        apt install --no-install-recommends "$PWD/$(ls build-pkg/tolumar_*.deb)"
        # Marks the package as this run's, for the cleanup, and keeps the lock
        # until then: a sleeper holds it (an hour at most, should no cleanup come).
        : >build-pkg/installed-here
        setsid sleep 3600 </dev/null >/dev/null 2>&1 &
        echo $! >build-pkg/lock-holder
        ;;
    files)
        for f in "${files[@]}"; do
            [ -e "$f" ] || { echo "package.sh: $f was not installed" >&2; exit 1; }
        done
        desktop-file-validate /usr/share/applications/org.tolumar.Tolumar.desktop
        ;;
    remove)
        # Only what this run installed: a package found installed is left alone.
        [ -e build-pkg/installed-here ] || exit 0
        apt remove tolumar
        rm -f build-pkg/installed-here
        kill "$(cat build-pkg/lock-holder)" 2>/dev/null || true
        rm -f build-pkg/lock-holder
        for f in "${files[@]}"; do
            [ ! -e "$f" ] || { echo "package.sh: $f is left after removal" >&2; exit 1; }
        done
        echo "package: removed"
        ;;
    *) echo "usage: package.sh build|install|files|remove" >&2; exit 2 ;;
esac
