#!/usr/bin/env bash
# Runs a command in a private Wayland session and stops it all afterwards, exiting
# with the command's status:
#   sway     headless, with its IPC socket in SWAYSOCK; --xwayland adds Xwayland
#            (DISPLAY), --tray adds waybar as the StatusNotifierItem tray host,
#            --outputs 2 a second headless output right of the first (the
#            command finds the count in TOLUMAR_OUTPUTS);
#   weston   its desktop shell with a panel, drawn into a private Xvfb whose input
#            and pixels the tests use through SESSION_X11_DISPLAY (not DISPLAY, which
#            the program must not see).
# Both get a private session bus. The command gets WAYLAND_DISPLAY as a full path.
#
#   scripts/wayland-session.sh [--compositor sway|weston] [--xwayland] [--tray] [--outputs 1|2] [--screen WxH] -- command [args...]
set -u

compositor=sway xwayland=0 tray=0 screen=1280x800 outputs=1
while [ $# -gt 0 ]; do
    case "$1" in
        --compositor) compositor=$2; shift ;;
        --xwayland) xwayland=1 ;;
        --tray) tray=1 ;;
        --outputs) outputs=$2; shift ;;
        --screen) screen=$2; shift ;;
        --) shift; break ;;
        *) echo "wayland-session.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
usage="usage: wayland-session.sh [--compositor sway|weston] [--xwayland] [--tray] [--outputs 1|2] [--screen WxH] -- command"
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
case $compositor in
    # With the tools the tests drive and look at the session with.
    sway) tools=(sway swaymsg wtype grim swaylock) ;;
    weston) tools=(weston weston-debug Xvfb xdotool import) ;;
    *) echo "$usage" >&2; exit 2 ;;
esac
[ $xwayland = 1 ] && tools+=(Xwayland xhost xprop)
[ $tray = 1 ] && tools+=(waybar)
[ $tray = 1 ] && [ $compositor != sway ] && { echo "wayland-session.sh: --tray needs sway" >&2; exit 2; }
[ $xwayland = 1 ] && [ $compositor != sway ] && { echo "wayland-session.sh: --xwayland needs sway" >&2; exit 2; }
[ "$outputs" != 1 ] && [ $compositor != sway ] && { echo "wayland-session.sh: --outputs needs sway" >&2; exit 2; }
case "$outputs" in 1|2) ;; *) echo "wayland-session.sh: --outputs is 1 or 2" >&2; exit 2 ;; esac
for tool in dbus-daemon dbus-send "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "wayland-session.sh: $tool is missing (run scripts/setup.sh test)" >&2; exit 2; }
done

# Servers here take up to twenty seconds to come up on a loaded machine.
wait_seconds=20
. "$(dirname "${BASH_SOURCE[0]}")/session-common.sh"
# The compositor may run as another user (below), which must reach its own directory.
chmod 711 "$work"

# sway will not run as root. Then it runs as nobody (no account is made), in a
# directory of its own; root's clients reach its sockets all the same.
as_compositor=()
if [ "$(id -u)" -eq 0 ]; then
    as_compositor=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
owned_by_compositor() {
    mkdir -m 700 "$1"
    [ ${#as_compositor[@]} -eq 0 ] || chown 65534:65534 "$1"
}

start_bus() {
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" >"$work/dbus.log" 2>&1 &
    pids+=($!)
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
    wait_for bus_has org.freedesktop.DBus || { echo "the session bus did not start"; return 1; }
}

sway_ready() {
    local socket
    socket=$(ls "$work"/sway/sway-ipc.*.sock 2>/dev/null | head -n1)
    [ -n "$socket" ] && [ -S "$work/sway/wayland-1" ] && SWAYSOCK=$socket swaymsg -t get_version
}

start_sway() {
    [ $xwayland = 1 ] && make_x11_socket_dir
    rm -rf "$work/sway"
    owned_by_compositor "$work/sway"
    owned_by_compositor "$work/sway/home"
    local user
    user=$(id -un)
    {
        echo "output HEADLESS-1 resolution $screen position 0 0"
        # The second output, once created, is set up by this line.
        echo "output HEADLESS-2 resolution $screen position ${screen%x*} 0"
        # A settings window is floated at its own size, as on a floating desktop.
        echo 'for_window [app_id="(?i)^(org\.tolumar\.)?tolumar$"] floating enable'
        echo 'for_window [class="(?i)^tolumar$"] floating enable'
        # No key repeat: on a loaded machine a key's release may come late.
        echo 'input type:keyboard repeat_rate 0'
        if [ $xwayland = 1 ]; then
            echo 'xwayland enable'
            # The session's caller may use the X display; its number is told back.
            echo "exec sh -c 'xhost +si:localuser:$user && echo \"\$DISPLAY\" >\"\$XDG_RUNTIME_DIR/display\"'"
        else
            echo 'xwayland disable'
        fi
    } >"$work/sway.conf"
    chmod 644 "$work/sway.conf"
    # No direct scan-out: sway 1.7 keeps whether it scanned out a full-screen
    # window in one static for all outputs (output_repaint_timer_handler). Each
    # screenshot stops scan-out, and with a full-screen window on two outputs the
    # second is then repainted only where it changed: grim sees what it showed
    # before the window came, for seconds.
    env -i PATH="$PATH" HOME="$work/sway/home" XDG_RUNTIME_DIR="$work/sway" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${as_compositor[@]}" sway -D noscanout -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
    pids+=($!)
    wait_for sway_ready || { echo "sway did not start"; return 1; }
    export WAYLAND_DISPLAY="$work/sway/wayland-1"
    SWAYSOCK=$(ls "$work"/sway/sway-ipc.*.sock | head -n1)
    export SWAYSOCK
    if [ "$outputs" = 2 ]; then
        swaymsg create_output >/dev/null
        wait_for sh -c "swaymsg -t get_outputs | grep -q HEADLESS-2" || { echo "sway made no second output"; return 1; }
    fi
    if [ $xwayland = 1 ]; then
        wait_for test -s "$work/sway/display" || { echo "Xwayland did not start"; return 1; }
        export DISPLAY
        DISPLAY=$(cat "$work/sway/display")
        wait_for xprop -root _NET_SUPPORTING_WM_CHECK || { echo "no connection to Xwayland at $DISPLAY"; return 1; }
    fi
    if [ $tray = 1 ]; then
        mkdir -p "$work/waybar"
        cat >"$work/waybar/config" <<'EOF'
{ "layer": "top", "position": "top", "height": 30, "modules-right": ["tray"], "tray": { "spacing": 6 } }
EOF
        echo 'window#waybar { background: #303030; }' >"$work/waybar/style.css"
        waybar -c "$work/waybar/config" -s "$work/waybar/style.css" >"$work/waybar.log" 2>&1 &
        pids+=($!)
        wait_for bus_has org.kde.StatusNotifierWatcher || { echo "waybar's tray did not start"; return 1; }
    fi
}

weston_ready() {
    [ -S "$work/weston/wayland-weston" ] || return 1
    # Ready once its desktop shell has put up the panel.
    XDG_RUNTIME_DIR="$work/weston" WAYLAND_DISPLAY=wayland-weston timeout 5 weston-debug scene-graph 2>/dev/null \
        | grep -q 'panel for output'
}

start_weston() {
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
    pids+=($!)
    wait_for weston_ready || { echo "weston did not start"; return 1; }
    export WAYLAND_DISPLAY="$work/weston/wayland-weston"
}

# The program and the tests meet this session only, not a desktop the caller may
# be logged in to; the program chooses its platform itself.
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK I3SOCK DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=$compositor TOLUMAR_OUTPUTS=$outputs
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A loaded machine now and then loses a server at start-up; try again before giving up.
for attempt in 1 2 3; do
    { start_bus && start_$compositor; } >"$work/why" && break
    echo "wayland-session.sh: $(cat "$work/why") (attempt $attempt)" >&2
    cat "$work"/*.log >&2 2>/dev/null
    stop_session
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS SESSION_X11_DISPLAY
    [ $attempt = 3 ] && exit 2
done

"$@"
