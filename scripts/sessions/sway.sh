# sway, headless, with its IPC socket in SWAYSOCK; --xwayland adds Xwayland
# (DISPLAY), --tray waybar as the StatusNotifierItem tray host, --monitors 2 a
# second headless output right of the first (the command finds the count in
# TOLUMAR_OUTPUTS). The command gets WAYLAND_DISPLAY as a full path.

# Servers here take up to twenty seconds to come up on a loaded machine.
wait_seconds=20
screen=${screen:-1280x800}
# With the tools the tests drive and look at the session with.
tools=(sway swaymsg wtype grim swaylock)
session_options() {
    [ "$xwayland" = 1 ] && tools+=(Xwayland xhost xprop)
    [ "${tray:-0}" = 1 ] && tools+=(waybar)
    return 0
}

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

sway_ready() {
    local socket
    socket=$(ls "$work"/sway/sway-ipc.*.sock 2>/dev/null | head -n1)
    [ -n "$socket" ] && [ -S "$work/sway/wayland-1" ] && SWAYSOCK=$socket swaymsg -t get_version
}

write_config() {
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
        # sway draws the pointer into screenshots: hidden while it is still, and
        # not moved to the middle of an output or window that takes the focus.
        echo 'seat * hide_cursor 100'
        echo 'mouse_warping none'
        if [ "$xwayland" = 1 ]; then
            echo 'xwayland enable'
            # The session's caller may use the X display; its number is told back.
            echo "exec sh -c 'xhost +si:localuser:$user && echo \"\$DISPLAY\" >\"\$XDG_RUNTIME_DIR/display\"'"
        else
            echo 'xwayland disable'
        fi
    } >"$work/sway.conf"
    chmod 644 "$work/sway.conf"
}

start_waybar() {
    mkdir -p "$work/waybar"
    cat >"$work/waybar/config" <<'CONF'
{ "layer": "top", "position": "top", "height": 30, "modules-right": ["tray"], "tray": { "spacing": 6 } }
CONF
    echo 'window#waybar { background: #303030; }' >"$work/waybar/style.css"
    waybar -c "$work/waybar/config" -s "$work/waybar/style.css" >"$work/waybar.log" 2>&1 &
    pids+=($!)
    wait_for bus_has org.kde.StatusNotifierWatcher || { echo "waybar's tray did not start"; return 1; }
}

session_start() {
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway TOLUMAR_OUTPUTS=$monitors
    [ "$xwayland" = 1 ] && make_x11_socket_dir
    rm -rf "$work/sway"
    owned_by_compositor "$work/sway"
    owned_by_compositor "$work/sway/home"
    write_config
    # No direct scan-out: sway 1.7 keeps whether it scanned out a full-screen
    # window in one static for all outputs (output_repaint_timer_handler). Each
    # screenshot stops scan-out, and with a full-screen window on two outputs the
    # second is then repainted only where it changed: grim sees what it showed
    # before the window came, for seconds.
    env -i PATH="$PATH" HOME="$work/sway/home" XDG_RUNTIME_DIR="$work/sway" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${as_compositor[@]}" sway -D noscanout -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
    sway_pid=$!
    pids+=($sway_pid)
    wait_for sway_ready || { echo "sway did not start"; return 1; }
    export WAYLAND_DISPLAY="$work/sway/wayland-1"
    SWAYSOCK=$(ls "$work"/sway/sway-ipc.*.sock | head -n1)
    export SWAYSOCK
    if [ "$monitors" = 2 ]; then
        swaymsg create_output >/dev/null
        wait_for sh -c "swaymsg -t get_outputs | grep -q HEADLESS-2" || { echo "sway made no second output"; return 1; }
    fi
    if [ "$xwayland" = 1 ]; then
        wait_for test -s "$work/sway/display" || { echo "Xwayland did not start"; return 1; }
        export DISPLAY
        DISPLAY=$(cat "$work/sway/display")
        wait_for xprop -root _NET_SUPPORTING_WM_CHECK || { echo "no connection to Xwayland at $DISPLAY"; return 1; }
    fi
    if [ "${tray:-0}" = 1 ]; then
        start_waybar || return 1
    fi
}

session_alive() { running "${sway_pid:-0}"; }
