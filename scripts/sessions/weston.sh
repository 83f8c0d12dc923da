# weston with its desktop shell and panel, drawn into a private Xvfb whose input
# and pixels the tests use through SESSION_X11_DISPLAY (not DISPLAY, which the
# program must not see). No tray host. The command gets WAYLAND_DISPLAY as a
# full path.

# Servers here take up to twenty seconds to come up on a loaded machine.
wait_seconds=20
screen=${screen:-1280x800}
tools=(weston weston-debug Xvfb xdotool import)
session_options() {
    [ "${tray:-0}" = 0 ] || { say "weston has no tray host"; return 1; }
    [ "$xwayland" = 0 ] || { say "--xwayland needs sway"; return 1; }
    [ "$monitors" = 1 ] || { say "--monitors needs sway"; return 1; }
}

weston_ready() {
    [ -S "$work/weston/wayland-weston" ] || return 1
    # Ready once its desktop shell has put up the panel.
    XDG_RUNTIME_DIR="$work/weston" WAYLAND_DISPLAY=wayland-weston timeout 5 weston-debug scene-graph 2>/dev/null \
        | grep -q 'panel for output'
}

session_start() {
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=weston TOLUMAR_OUTPUTS=1
    rm -rf "$work/weston" "$work/display"
    mkdir -m 700 "$work/weston"
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for test -s "$work/display" || { echo "Xvfb did not start"; return 1; }
    export SESSION_X11_DISPLAY=":$(head -n1 "$work/display")"
    # Keys come from the X server as from a hardware keyboard, without weston's
    # on-screen keyboard in between.
    # No key repeat: on a loaded machine a key's release may come late.
    printf '[core]\nidle-time=0\n[input-method]\npath=\n[keyboard]\nrepeat-rate=0\n' >"$work/weston.ini"
    # --debug opens the scene graph to the tests.
    env -i PATH="$PATH" HOME="$work/weston" XDG_RUNTIME_DIR="$work/weston" DISPLAY="$SESSION_X11_DISPLAY" \
        weston --config="$work/weston.ini" --backend=x11-backend.so --use-pixman \
        --width="${screen%x*}" --height="${screen#*x}" --socket=wayland-weston --debug >"$work/weston.log" 2>&1 &
    weston_pid=$!
    pids+=($weston_pid)
    wait_for weston_ready || { echo "weston did not start"; return 1; }
    export WAYLAND_DISPLAY="$work/weston/wayland-weston"
}

session_alive() { running "${weston_pid:-0}"; }
