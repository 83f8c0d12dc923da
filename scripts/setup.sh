#!/usr/bin/env bash
# Installs what building and running (setup.sh run), testing (setup.sh test) or
# testing on a fresh root (setup.sh fresh) needs on Debian 12 or Ubuntu, through
# apt-get, as root or with sudo. Installs nothing when all is there already.
set -euo pipefail

run_packages=(
    cmake g++ make
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    # The rest windows' requests to X11 window managers: Qt's X connection and clock.
    qt6-base-private-dev libxcb1-dev
    # Without a CJK font every Chinese text on screen is a row of boxes.
    fonts-noto-cjk
    # Qt's own texts in Simplified Chinese, compiled into the program.
    qt6-translations-l10n
    # The rest windows as overlays of the layer shell on Wayland: libwayland-client,
    # and wayland-scanner for the protocol's code.
    libwayland-dev libwayland-bin
)
test_packages=(
    # A private X server, a window manager, a tray host, and tools to look at them.
    xvfb openbox trayer x11-utils xdotool wmctrl imagemagick
    # Reads back what a test typed, when the screen does not show it.
    xclip
    # Other desktops' window managers for the desktop suites (scripts/session.sh --session):
    # GNOME's mutter, KDE's kwin_x11 with its Breeze title bars, XFCE's xfwm4 and
    # panel, whose tray is a StatusNotifierItem host on a private session bus.
    mutter kwin-x11 kwin-style-breeze xfwm4 xfce4-panel xfconf dbus-daemon dbus-bin
    # Two monitors where the window manager counts only outputs: Xorg without
    # hardware, on the dummy video driver (session.sh --monitors 2).
    xserver-xorg-core xserver-xorg-video-dummy
    # Speeds up the clock of the real executable so a whole cycle takes seconds.
    faketime libfaketime
    # A lock screen, for the rest to stay silent under (tst_sleep_and_lock).
    i3lock
    # Packaging: the Debian package, its dependencies and the desktop data's validators.
    dpkg-dev file lintian desktop-file-utils appstream
    # Traces what the real executable touches on the system (tst_ways_out).
    strace
    # Draws the benchmark's chart.
    gnuplot-nox
    # The sources' layout, checked against .clang-format (scripts/check-format.sh).
    clang-format
    # Wayland sessions: sway (with Xwayland, and waybar as the D-Bus tray host on a
    # private session bus), weston, Qt's Wayland platform, and tools to drive and
    # look at them: keys (wtype), screenshots (grim), X access for the caller (xhost).
    sway waybar weston xwayland qt6-wayland dbus wtype grim x11-xserver-utils
    # sway's lock screen, which must stay above a rest on the layer shell's overlay layer.
    swaylock
    # Whole desktop shells (scripts/session.sh): GNOME Shell with its
    # AppIndicator tray, driven through gdbus, and KDE Plasma on kwin_wayland,
    # whose fake input the tests type through (tests/tools/kwin_keys.c).
    gnome-shell gnome-shell-extension-appindicator libglib2.0-bin
    kwin-wayland plasma-workspace plasma-desktop plasma-workspace-wayland
    plasma-wayland-protocols
    # Windows: the MinGW cross compiler and Ninja for Qt and the program, nasm for
    # libjpeg-turbo's SIMD code, Wine to run them, nsis and zip for the packages,
    # fonts for Wine's Chinese texts.
    g++-mingw-w64-x86-64-posix ninja-build nasm xz-utils wine wine64 nsis zip unzip
    fonts-wine fonts-wqy-microhei
)

# scripts/test-fresh.sh, on the host: builds a minimal Debian root, enters it.
fresh_packages=(mmdebstrap debian-archive-keyring mount git)

case "${1:-run}" in
    run) wanted=("${run_packages[@]}") ;;
    test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
    fresh) wanted=("${fresh_packages[@]}") ;;
    *) echo "usage: setup.sh [run|test|fresh]" >&2; exit 2 ;;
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
# Waits for another apt (an unattended upgrade, say) instead of failing on its lock.
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
