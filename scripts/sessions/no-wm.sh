# A bare X server: no window manager and no tray, where Wine's own desktop
# takes their place (tests/windows_installed.sh). No session bus.
. "$here/sessions/x11.sh"
session_bus=0
session_options() {
    [ "${tray:-0}" = 0 ] || { say "no-wm has no tray"; return 1; }
}
