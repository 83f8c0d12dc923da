#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb) with a real window manager and,
# with --tray, a system-tray host; stops them all afterwards and exits with the
# command's status.
#
#   scripts/xsession.sh [--desktop NAME] [--tray] [--no-wm] [--screen WxH] [--monitors 2] [--system-bus] -- command [args...]
#
# --system-bus: a private stand-in for the system bus, with the session bus's
# open policy, where the command may play logind. Without it the session has
# no system bus at all, whatever the machine has.
#
# --monitors 2: two 1920x1080 monitors side by side on one 3840x1080 screen. On
# Xvfb they are RandR monitors over its one output, which openbox follows;
# mutter, kwin and xfwm4 count only outputs, so they get Xorg's dummy driver
# with two outputs. The command finds the server in TOLUMAR_X_SERVER (xvfb or
# xorg), and the monitors in TOLUMAR_MONITORS.
#
# Desktops (the command finds the name in TOLUMAR_DESKTOP):
#   openbox  openbox; --tray: trayer, an XEmbed tray (the default)
#   mutter   GNOME's window manager; --tray: trayer
#   kwin     KDE's kwin_x11 with Breeze title bars; --tray: trayer
#   xfce     xfwm4 with xfce4-panel, whose tray is a StatusNotifierItem host
#            on the session's own D-Bus (always started: it is the desktop)
# All but openbox get a private session bus, as on those desktops.
set -u

tray=0 wm=1 screen=1280x800 desktop=openbox monitors=1 system_bus=0
usage="usage: xsession.sh [--desktop openbox|mutter|kwin|xfce] [--tray] [--no-wm] [--screen WxH] [--monitors 1|2] [--system-bus] -- command"
while [ $# -gt 0 ]; do
    case "$1" in
        --desktop) desktop=$2; shift ;;
        --tray) tray=1 ;;
        --no-wm) wm=0 ;;
        --screen) screen=$2; shift ;;
        --monitors) monitors=$2; shift ;;
        --system-bus) system_bus=1 ;;
        --) shift; break ;;
        *) echo "xsession.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
case "$monitors" in
    1) server=xvfb ;;
    2)
        screen=3840x1080
        case "$desktop" in openbox) server=xvfb ;; *) server=xorg ;; esac
        ;;
    *) echo "xsession.sh: --monitors is 1 or 2" >&2; exit 2 ;;
esac

tools=(Xvfb xprop xdotool xmessage xset xclip)
[ "$monitors" = 2 ] && tools+=(xrandr wmctrl xwininfo)
[ $system_bus = 1 ] && tools+=(dbus-daemon)
[ "$server" = xorg ] && tools+=(Xorg)
case "$desktop" in
    openbox) tools+=(openbox trayer) ;;
    mutter) tools+=(mutter trayer dbus-daemon dbus-send) ;;
    kwin) tools+=(kwin_x11 trayer dbus-daemon dbus-send) ;;
    xfce) tools+=(xfwm4 xfce4-panel dbus-daemon dbus-send) ;;
    *) echo "xsession.sh: unknown desktop $desktop" >&2; echo "$usage" >&2; exit 2 ;;
esac
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "xsession.sh: $tool is missing (run scripts/setup.sh test)" >&2; exit 2; }
done

. "$(dirname "${BASH_SOURCE[0]}")/session-common.sh"

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
# Managed: the probe is in the window manager's list of clients.
wm_manages() {
    local id
    for id in $(xdotool search --classname tolumar-probe); do
        xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$id")" && return 0
    done
    return 1
}
tray_running() { xdotool search --onlyvisible --class trayer; }
panel_docked() {
    local id
    running "$panel_pid" || return 1
    for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DOCK && return 0
    done
    return 1
}

start_bus() {
    dbus-daemon --session --nofork --print-address 4 4>"$work/bus" >"$work/dbus.log" 2>&1 &
    pids+=($!)
    wait_for test -s "$work/bus" || { echo "no session bus"; return 1; }
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
}

start_system_bus() {
    rm -f "$work/system-bus"
    dbus-daemon --config-file=/usr/share/dbus-1/session.conf --nofork --nopidfile \
        --address="unix:path=$work/system-bus" >"$work/system-bus.log" 2>&1 &
    pids+=($!)
    wait_for test -S "$work/system-bus" || { echo "no system bus"; return 1; }
}

start_wm() {
    local command
    case "$desktop" in
        openbox) command=(openbox --sm-disable) ;;
        # GNOME's settings from memory: no dconf of the caller's, none left behind.
        mutter) command=(env GSETTINGS_BACKEND=memory mutter --x11 --replace) ;;
        kwin) command=(env KWIN_COMPOSE=N kwin_x11 --replace) ;;
        xfce) command=(xfwm4 --replace) ;;
    esac
    # Watched over: mutter now and then dies of a BadWindow as a client's window
    # goes, and a desktop whose window manager has gone fails whatever test runs
    # on it. Once the session is ready, a window manager that ends is started
    # again, at most twice, and says so.
    (
        restarts=0 child=
        # (Quietly: mutter may crash as it is told to end.)
        trap 'exec 2>/dev/null; [ -n "$child" ] && kill $child && wait $child; exit 0' TERM
        while :; do
            "${command[@]}" >>"$work/wm.log" 2>&1 &
            child=$!
            wait $child
            [ -e "$work/wm-ready" ] && [ $restarts -lt 2 ] || exit 0
            restarts=$((restarts + 1))
            touch "$work/wm-restarted"
            echo "xsession.sh: $desktop ended during the test; started again. Its last words:" >&2
            # An X error's details come before GDK's five lines of advice.
            { grep -A2 'X Window System error' "$work/wm.log" || tail -n 5 "$work/wm.log"; } >&2
        done
    ) &
    pids+=($!)
}

start_tray() {
    if [ "$desktop" = xfce ]; then
        xfce4-panel --sm-client-disable >"$work/panel.log" 2>&1 &
        panel_pid=$!
        pids+=($panel_pid)
        wait_for bus_has org.kde.StatusNotifierWatcher || { echo "xfce4-panel's tray did not start"; return 1; }
        # Its panels, which the rest screen must cover, are up too: now and then
        # the panel crashes as it starts, after its tray is on the bus.
        wait_for panel_docked || { echo "xfce4-panel's panels did not come up"; return 1; }
    else
        trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
            --SetPartialStrut true --transparent false --tint 0x303030 >"$work/trayer.log" 2>&1 &
        pids+=($!)
        wait_for tray_running || { echo "trayer did not start"; return 1; }
    fi
}

# Xorg with no hardware: the dummy driver's first two outputs side by side, no
# input devices but the X server's own (which xdotool drives), no VT, and nothing
# read from the system's X configuration.
xorg_config() {
    cat <<'EOF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "AllowEmptyInput" "true"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1920x1080"
        Virtual 3840 1080
    EndSubSection
EndSection
EOF
}

# The two monitors. Tests unplug and plug the second one the same way.
two_monitors() {
    if [ "$server" = xorg ]; then
        xrandr --addmode DUMMY1 1920x1080
        xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary --output DUMMY1 --mode 1920x1080 --pos 1920x0
    else
        # The first monitor takes the server's one output, or the server keeps its
        # own monitor of the whole screen as a third.
        xrandr --setmonitor M1 1920/508x1080/286+0+0 screen >/dev/null
        xrandr --setmonitor M2 1920/508x1080/286+1920+0 none >/dev/null
    fi
}
monitor_count() { xrandr --listactivemonitors | sed -n 's/^Monitors: //p'; }

# The window manager sees the two monitors: a window it makes full-screen covers
# one of them only (on a loaded machine mutter may put the probe on either).
wm_sees_monitors() {
    local probe id seen=0
    xmessage -name tolumar-monitor-probe -geometry 200x100+2100+100 probe >/dev/null 2>&1 &
    probe=$!
    if wait_for xdotool search --classname tolumar-monitor-probe; then
        id=$(xdotool search --classname tolumar-monitor-probe | head -n1)
        # Asked again until it holds: a request sent before the window manager has
        # taken the probe in is lost.
        wait_for sh -c "wmctrl -i -r $id -b add,fullscreen; xwininfo -id $id | grep -q 'Width: 1920' && xwininfo -id $id | grep -q 'Height: 1080'" \
            && seen=1
    fi
    kill $probe; wait $probe 2>/dev/null
    [ $seen = 1 ]
}

start_server() {
    rm -f "$work/display"
    # -displayfd picks a free display number, so several sessions may run at once.
    # -noreset: monitors set by xrandr last only while a client is connected otherwise.
    if [ "$server" = xorg ]; then
        xorg_config >"$work/xorg.conf"
        mkdir -p "$work/xorg.conf.d"
        Xorg -config "$work/xorg.conf" -configdir "$work/xorg.conf.d" -logfile "$work/xorg.log" \
            -noreset -nolisten tcp -displayfd 3 3>"$work/display" >"$work/xorg.out" 2>&1 &
    else
        Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    fi
    pids+=($!)
    wait_for test -s "$work/display" || { echo "$server did not start"; return 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    wait_for xprop -root || { echo "no connection to $DISPLAY"; return 1; }
    if [ "$monitors" = 2 ]; then
        two_monitors
        wait_for test "$(monitor_count)" = 2 || { echo "the server shows $(monitor_count) monitors, not 2"; return 1; }
    fi
}

start_session() {
    rm -f "$work/wm-ready"
    start_server || return 1
    # A test's key held down for a moment too long on a busy machine would repeat.
    xset r off
    if [ $system_bus = 1 ]; then
        start_system_bus || return 1
    fi
    if [ "$desktop" != openbox ]; then
        start_bus || return 1
    fi
    if [ $wm = 1 ]; then
        start_wm
        wait_for wm_running || { echo "$desktop did not start"; return 1; }
        # Ready once it manages a window. A probe mapped while it still sets up
        # may never be managed at all, so a new probe takes its place.
        local probe managed=0
        for _ in 1 2 3; do
            xmessage -name tolumar-probe -geometry 10x10+0+0 probe >/dev/null 2>&1 &
            probe=$!
            wait_for wm_manages && managed=1
            kill $probe; wait $probe 2>/dev/null
            [ $managed = 1 ] && break
        done
        [ $managed = 1 ] || { echo "$desktop manages no window"; return 1; }
        if [ "$monitors" = 2 ]; then
            wm_sees_monitors || { echo "$desktop does not see two monitors"; return 1; }
        fi
        touch "$work/wm-ready"
    fi
    if [ $tray = 1 ] || [ "$desktop" = xfce ]; then
        start_tray || return 1
    fi
}

# The program and the tests must meet this session's tray, window manager and
# system bus (or none) only, not a desktop the caller may be logged in to.
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system-bus"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb TOLUMAR_DESKTOP=$desktop TOLUMAR_X_SERVER=$server TOLUMAR_MONITORS=$monitors

# A loaded machine now and then loses a server at start-up; try again before giving up.
start_session_or_exit() {
    local attempt
    for attempt in 1 2 3; do
        start_session >"$work/why" && return 0
        echo "xsession.sh: $(cat "$work/why") (attempt $attempt)" >&2
        cat "$work"/*.log >&2 2>/dev/null
        stop_session
        unset DBUS_SESSION_BUS_ADDRESS
    done
    exit 2
}

start_session_or_exit
"$@"
status=$?
# A window manager that crashed mid-test may leave a window it never manages
# again: the test's failure then says nothing about the program, and it runs
# once more on a new session, which must pass on its own.
if [ $status != 0 ] && [ -e "$work/wm-restarted" ]; then
    echo "xsession.sh: the test failed after $desktop had died; running it again on a new session" >&2
    stop_session
    unset DBUS_SESSION_BUS_ADDRESS
    rm -f "$work/wm-restarted" "$work/wm.log"
    start_session_or_exit
    "$@"
    status=$?
fi
exit $status
