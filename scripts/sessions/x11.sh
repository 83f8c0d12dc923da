# Sourced by the X11 desktops' files (openbox, mutter, kwin, xfce, no-wm): a
# private X server, the window manager, watched over, and the tray.
#
# The desktop's file sets wm (the window manager's command; none for no-wm)
# and may define start_tray (default: trayer, an XEmbed tray, with --tray).
#
# --monitors 2: two 1920x1080 monitors side by side on one 3840x1080 screen. On
# Xvfb they are RandR monitors over its one output, which openbox follows;
# mutter, kwin and xfwm4 count only outputs, so they get Xorg's dummy driver
# with two outputs. The command finds the server in TOLUMAR_X_SERVER (xvfb or
# xorg), the monitors in TOLUMAR_MONITORS and the desktop in TOLUMAR_DESKTOP.

wm=()
x11_server=xvfb
screen=${screen:-1280x800}
[ "$monitors" = 2 ] && screen=3840x1080
tools=(Xvfb xprop xdotool xmessage xset xclip)
[ "$monitors" = 2 ] && tools+=(xrandr wmctrl xwininfo)
session_options() {
    [ "${tray:-0}" = 1 ] && tools+=(trayer)
    return 0
}
# Two outputs for a window manager that counts only those.
x11_two_outputs() {
    [ "$monitors" = 2 ] || return 0
    x11_server=xorg
    tools+=(Xorg)
}

x11_env() {
    export QT_QPA_PLATFORM=xcb TOLUMAR_DESKTOP=$kind TOLUMAR_X_SERVER=$x11_server TOLUMAR_MONITORS=$monitors
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
# Managed: the probe is in the window manager's list of clients.
wm_manages() {
    local id
    for id in $(xdotool search --classname tolumar-probe); do
        xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$id")" && return 0
    done
    return 1
}

start_wm() {
    # Watched over: mutter now and then dies of a BadWindow as a client's window
    # goes, and a desktop whose window manager has gone fails whatever test runs
    # on it. Once the session is ready, a window manager that ends is started
    # again, at most twice, and says so.
    (
        restarts=0 child=
        # (Quietly: mutter may crash as it is told to end.)
        trap 'exec 2>/dev/null; [ -n "$child" ] && kill $child && wait $child; exit 0' TERM
        while :; do
            "${wm[@]}" >>"$work/wm.log" 2>&1 &
            child=$!
            wait $child
            [ -e "$work/wm-ready" ] && [ $restarts -lt 2 ] || exit 0
            restarts=$((restarts + 1))
            touch "$work/wm-restarted"
            say "$kind ended during the test; started again. Its last words:"
            # An X error's details come before GDK's five lines of advice.
            { grep -A2 'X Window System error' "$work/wm.log" || tail -n 5 "$work/wm.log"; } >&2
        done
    ) &
    pids+=($!)
}

tray_running() { xdotool search --onlyvisible --class trayer; }
start_tray() {
    trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
        --SetPartialStrut true --transparent false --tint 0x303030 >"$work/trayer.log" 2>&1 &
    pids+=($!)
    wait_for tray_running || { echo "trayer did not start"; return 1; }
}

# Xorg with no hardware: the dummy driver's first two outputs side by side, no
# input devices but the X server's own (which xdotool drives), no VT, and nothing
# read from the system's X configuration.
xorg_config() {
    cat <<'CONF'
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
CONF
}

# The two monitors. Tests unplug and plug the second one the same way.
two_monitors() {
    if [ "$x11_server" = xorg ]; then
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
    kill $probe
    wait $probe 2>/dev/null
    [ $seen = 1 ]
}

start_server() {
    rm -f "$work/display"
    # -displayfd picks a free display number, so several sessions may run at once.
    # -noreset: monitors set by xrandr last only while a client is connected otherwise.
    if [ "$x11_server" = xorg ]; then
        xorg_config >"$work/xorg.conf"
        mkdir -p "$work/xorg.conf.d"
        Xorg -config "$work/xorg.conf" -configdir "$work/xorg.conf.d" -logfile "$work/xorg.log" \
            -noreset -nolisten tcp -displayfd 3 3>"$work/display" >"$work/xorg.out" 2>&1 &
    else
        Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    fi
    pids+=($!)
    wait_for test -s "$work/display" || { echo "$x11_server did not start"; return 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    wait_for xprop -root || { echo "no connection to $DISPLAY"; return 1; }
    if [ "$monitors" = 2 ]; then
        two_monitors
        wait_for test "$(monitor_count)" = 2 || { echo "the server shows $(monitor_count) monitors, not 2"; return 1; }
    fi
}

session_start() {
    rm -f "$work/wm-ready" "$work/wm-restarted"
    x11_env
    start_server || return 1
    # A test's key held down for a moment too long on a busy machine would repeat.
    xset r off
    if [ ${#wm[@]} -gt 0 ]; then
        start_wm
        wait_for wm_running || { echo "$kind did not start"; return 1; }
        # Ready once it manages a window. A probe mapped while it still sets up
        # may never be managed at all (openbox, one start in two), so a new probe
        # takes its place every two seconds, as long as three waits in all.
        local probe managed=0
        for _ in $(seq $((wait_seconds * 3 / 2))); do
            xmessage -name tolumar-probe -geometry 10x10+0+0 probe >/dev/null 2>&1 &
            probe=$!
            wait_seconds=2 wait_for wm_manages && managed=1
            kill $probe
            wait $probe 2>/dev/null
            [ $managed = 1 ] && break
        done
        [ $managed = 1 ] || { echo "$kind manages no window"; return 1; }
        # mutter turns it on again as it starts, from GNOME's keyboard settings.
        xset r off
        if [ "$monitors" = 2 ]; then
            wm_sees_monitors || { echo "$kind does not see two monitors"; return 1; }
        fi
        touch "$work/wm-ready"
    fi
    if [ "${tray:-0}" = 1 ]; then
        start_tray || return 1
    fi
}

# A window manager that crashed mid-test may leave a window it never manages
# again.
session_alive() { [ ! -e "$work/wm-restarted" ]; }
