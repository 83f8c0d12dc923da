# xfwm4 with xfce4-panel, whose tray is a StatusNotifierItem host on the
# session's bus: always started, it is the desktop.
. "$here/sessions/x11.sh"
x11_two_outputs
session_options() {
    [ "$tray" != 0 ] || { say "xfce always has its panel and tray"; return 1; }
    tray=1
    tools+=(xfwm4 xfce4-panel)
}
wm=(xfwm4 --replace)

panel_docked() {
    local id
    running "$panel_pid" || return 1
    for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DOCK && return 0
    done
    return 1
}
start_tray() {
    xfce4-panel --sm-client-disable >"$work/panel.log" 2>&1 &
    panel_pid=$!
    pids+=($panel_pid)
    wait_for bus_has org.kde.StatusNotifierWatcher || { echo "xfce4-panel's tray did not start"; return 1; }
    # Its panels, which the rest screen must cover, are up too: now and then
    # the panel crashes as it starts, after its tray is on the bus.
    wait_for panel_docked || { echo "xfce4-panel's panels did not come up"; return 1; }
}

# The panel too: it now and then crashes during a test (a segfault), which then
# fails for want of the panels the rest must cover.
session_alive() { [ ! -e "$work/wm-restarted" ] && running "${panel_pid:-0}"; }
