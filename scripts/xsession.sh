#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb) with a real window manager (openbox)
# and, with --tray, a system-tray host (trayer); stops them all afterwards and
# exits with the command's status.
#
#   scripts/xsession.sh [--tray] [--no-wm] [--screen WxH] -- command [args...]
set -u

tray=0 wm=1 screen=1280x800
while [ $# -gt 0 ]; do
    case "$1" in
        --tray) tray=1 ;;
        --no-wm) wm=0 ;;
        --screen) screen=$2; shift ;;
        --) shift; break ;;
        *) echo "xsession.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
[ $# -gt 0 ] || { echo "usage: xsession.sh [--tray] [--no-wm] [--screen WxH] -- command" >&2; exit 2; }

for tool in Xvfb openbox trayer xprop xdotool xmessage; do
    command -v "$tool" >/dev/null || { echo "xsession.sh: $tool is missing (run scripts/setup.sh test)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
stop_session() {
    for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    wait "${pids[@]}" 2>/dev/null
    pids=()
}
trap 'stop_session; rm -rf "$work"' EXIT
trap 'exit 143' INT TERM

# Polls up to ten seconds for a condition.
wait_for() {
    for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wm_manages() { xprop -root _NET_CLIENT_LIST | grep -q 'window id'; }
tray_running() { xdotool search --onlyvisible --class trayer; }

start_session() {
    rm -f "$work/display"
    # -displayfd picks a free display number, so several sessions may run at once.
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for test -s "$work/display" || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    wait_for xprop -root || { echo "no connection to $DISPLAY"; return 1; }
    if [ $wm = 1 ]; then
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        pids+=($!)
        wait_for wm_running || { echo "openbox did not start"; return 1; }
        # Ready once it manages a window: one mapped while it still sets up may
        # never be exposed.
        xmessage -geometry 10x10+0+0 probe >/dev/null 2>&1 &
        local probe=$!
        wait_for wm_manages || { kill $probe; echo "openbox manages no window"; return 1; }
        kill $probe; wait $probe 2>/dev/null
    fi
    if [ $tray = 1 ]; then
        trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
            --SetPartialStrut true --transparent false --tint 0x303030 >"$work/trayer.log" 2>&1 &
        pids+=($!)
        wait_for tray_running || { echo "trayer did not start"; return 1; }
    fi
}

# The program and the tests must meet this session's tray and window manager only,
# not a desktop the caller may be logged in to.
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

# A loaded machine now and then loses a server at start-up; try again before giving up.
for attempt in 1 2 3; do
    start_session >"$work/why" && break
    echo "xsession.sh: $(cat "$work/why") (attempt $attempt)" >&2
    cat "$work"/*.log >&2 2>/dev/null
    stop_session
    [ $attempt = 3 ] && exit 2
done

"$@"
