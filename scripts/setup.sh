#!/usr/bin/env bash
# Installs what building and running (setup.sh run) or testing (setup.sh test)
# needs on Debian 12 or Ubuntu, through apt-get, as root or with sudo. Installs
# nothing when all is there already.
set -euo pipefail

run_packages=(
    cmake g++ make
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    # Without a CJK font every Chinese text on screen is a row of boxes.
    fonts-noto-cjk
)
test_packages=(
    # A private X server, a window manager, a tray host, and tools to look at them.
    xvfb openbox trayer x11-utils xdotool wmctrl imagemagick
    # Speeds up the clock of the real executable so a whole cycle takes seconds.
    faketime libfaketime
    # Packaging: the Debian package, its dependencies and the desktop data's validators.
    dpkg-dev file lintian desktop-file-utils appstream
    # Windows: the MinGW cross compiler and Ninja for Qt and the program, Wine to
    # run them, nsis and zip for the packages, fonts for Wine's Chinese texts.
    g++-mingw-w64-x86-64-posix ninja-build xz-utils wine wine64 nsis zip unzip
    fonts-wine fonts-wqy-microhei x11-xserver-utils
)

case "${1:-run}" in
    run) wanted=("${run_packages[@]}") ;;
    test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: setup.sh [run|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "setup.sh: these packages are missing and neither root nor sudo is at hand: ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
