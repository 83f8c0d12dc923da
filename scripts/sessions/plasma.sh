# KDE Plasma on Wayland: kwin_wayland on a 1920x1080 virtual output with
# XWayland, and plasmashell, whose tray is the StatusNotifierItem host (always:
# it is the desktop). The command finds the shell in TOLUMAR_SHELL.

# A whole shell takes its time to come up on a loaded machine.
wait_seconds=60
system_bus=1
tools=(gdbus xprop kwin_wayland plasmashell Xwayland dbus-update-activation-environment)
session_options() {
    [ "${tray:-1}" = 1 ] || { say "plasma always has its tray"; return 1; }
    [ "$monitors" = 1 ] || { say "plasma has one monitor"; return 1; }
    tray=1
}

plasma_ready() {
    bus_has org.kde.plasmashell && bus_has org.kde.StatusNotifierWatcher && bus_has org.kde.KWin.ScreenShot2
}

session_start() {
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 TOLUMAR_SHELL=plasma
    make_x11_socket_dir
    mkdir -p "$work/home" "$work/bin"
    # kwin hands its X display only to the programs it starts: one that tells
    # it back and stays for the session.
    printf '#!/bin/sh\nprintf "%%s\\n%%s\\n" "$DISPLAY" "$XAUTHORITY" >"%s/display"\nexec sleep infinity\n' "$work" \
        >"$work/bin/session-done"
    chmod +x "$work/bin/session-done"
    # The installed kwin_wayland carries a file capability a container refuses to
    # grant ("Operation not permitted"); a plain copy has none.
    cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland"
    # Screenshots through org.kde.KWin.ScreenShot2 need OpenGL compositing
    # (llvmpipe here) and no one to ask for permission; the tests' keys come
    # through the fake input KWin otherwise offers to its own tools only.
    env HOME="$work/home" KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_COMPOSE=O2 LIBGL_ALWAYS_SOFTWARE=1 \
        XDG_CONFIG_HOME="$work/home/.config" \
        setsid "$work/bin/kwin_wayland" --virtual --xwayland --width 1920 --height 1080 --socket wayland-tolumar \
        --exit-with-session "$work/bin/session-done" >"$work/kwin.log" 2>&1 &
    kwin_pid=$!
    pids+=($kwin_pid)
    wait_for test -S "$XDG_RUNTIME_DIR/wayland-tolumar" || { echo "kwin_wayland did not start"; return 1; }
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/wayland-tolumar"
    wait_for bus_has org.kde.KWin || { echo "kwin_wayland is not on the bus"; return 1; }
    # kwin tells its X display only to the programs it starts.
    wait_for test -s "$work/display" || { echo "kwin_wayland started no XWayland"; return 1; }
    export DISPLAY XAUTHORITY
    DISPLAY=$(sed -n 1p "$work/display")
    XAUTHORITY=$(sed -n 2p "$work/display")
    [ -n "$XAUTHORITY" ] || unset XAUTHORITY
    wait_for timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK || { echo "no connection to XWayland at $DISPLAY"; return 1; }
    # What the bus starts on demand (kactivitymanagerd first) must find the displays.
    dbus-update-activation-environment DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR XDG_SESSION_TYPE \
        XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION ${XAUTHORITY:+XAUTHORITY} || return 1
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=wayland \
        plasmashell --no-respawn >"$work/plasmashell.log" 2>&1 &
    pids+=($!)
    wait_for plasma_ready || { echo "plasmashell did not start"; return 1; }
}

session_alive() { running "${kwin_pid:-0}"; }
