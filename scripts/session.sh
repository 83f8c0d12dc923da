#!/usr/bin/env bash
# Runs a command in a private desktop session, headless, stops the session
# afterwards and exits with the command's status:
#
#   scripts/session.sh --session KIND [--tray|--no-tray] [--monitors N] [--system-bus]
#                      [--xwayland] [--screen WxH] -- command [args...]
#
# KIND is one of the files in scripts/sessions/ (openbox, mutter, kwin, xfce,
# no-wm, wine, sway, weston, gnome-wayland, gnome-x11, plasma); each holds only what is
# its desktop's own: its tools, how it starts and when it is ready, whether it
# still runs, and how it ends. Everything else is here, once: the options, the
# tools' check, an environment that meets this session only (its runtime,
# config and cache directories, its own session bus, and no system bus but a
# private stand-in with --system-bus), three attempts at the start, the rerun
# after the desktop died during the command, and the stop of all it started.
#
# The command gets TOLUMAR_SESSION=KIND, and the desktop's own variables
# (DISPLAY, WAYLAND_DISPLAY, SWAYSOCK, ...) as its file exports them.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage="usage: session.sh --session KIND [--tray|--no-tray] [--monitors N] [--system-bus] [--xwayland] [--screen WxH] -- command"
kind= tray= monitors=1 system_bus=0 xwayland=0 screen=
while [ $# -gt 0 ]; do
    case "$1" in
        --session) kind=$2; shift ;;
        --tray) tray=1 ;;
        --no-tray) tray=0 ;;
        --monitors | --outputs) monitors=$2; shift ;;
        --system-bus) system_bus=1 ;;
        --xwayland) xwayland=1 ;;
        --screen) screen=$2; shift ;;
        --) shift; break ;;
        *) echo "session.sh: unknown option $1" >&2; echo "$usage" >&2; exit 2 ;;
    esac
    shift
done
[ $# -gt 0 ] && [ -n "$kind" ] || { echo "$usage" >&2; exit 2; }
[ -f "$here/sessions/$kind.sh" ] || {
    echo "session.sh: no session $kind; there are: $(cd "$here/sessions" && ls | sed -n 's/^\([a-z0-9-]*\)\.sh$/\1/p' | grep -vx "x11\|gnome" | tr '\n' ' ')" >&2
    exit 2
}
case "$monitors" in 1 | 2) ;; *) echo "session.sh: --monitors is 1 or 2" >&2; exit 2 ;; esac
# What the desktop's file may set or define; all but session_start have a default.
session_bus=1       # a private session bus (0: none, as openbox has)
wait_seconds=10     # how long each step of the start may take
tools=()
session_options() { :; }   # refuses options this desktop has no use for
session_start() { echo "no start"; return 1; }
session_alive() { :; }     # false once the desktop died (then the command runs again)
session_stop() { :; }      # a gentler stop, before what is left is ended
say() { echo "session.sh: $*" >&2; }
. "$here/sessions/$kind.sh"
session_options || exit 2
tools+=(dbus-send)
[ $session_bus = 1 ] || [ $system_bus = 1 ] && tools+=(dbus-daemon)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { say "$tool is missing (run scripts/setup.sh test)"; exit 2; }
done

work=$(mktemp -d)
# A compositor running as another account (sway as root's nobody) must reach its directory.
chmod 711 "$work"
pids=()
running() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }
# Polls for a condition, ten times a second, until the deadline.
wait_for() {
    for _ in $(seq $((wait_seconds * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}
bus_has() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        "string:$1" | grep -q 'boolean true'
}
# The X socket directory, as systemd-tmpfiles makes it at boot, for sessions
# with XWayland. A fresh /tmp has none: kwin then starts no XWayland, and sway
# (as its own account) or mutter make one through the umask, which mutter then
# refuses as not writable by all, or as another account's.
make_x11_socket_dir() {
    [ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }
}

# Whatever the session's bus or desktop started on their own (kio workers, say)
# may outlive them: every process still running with this session's runtime
# directory is ended too.
stop_leftovers() {
    local pid left alive
    for _ in 1 2; do
        left=()
        for pid in $(grep -lzx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
            [ "$pid" != $$ ] && [ "$pid" != "$BASHPID" ] && left+=("$pid")
        done
        [ ${#left[@]} = 0 ] && return
        kill "${left[@]}" 2>/dev/null
        for _ in $(seq 30); do
            alive=0
            for pid in "${left[@]}"; do running "$pid" && alive=1; done
            [ $alive = 0 ] && break
            sleep 0.1
        done
        for pid in "${left[@]}"; do running "$pid" && kill -9 "$pid" 2>/dev/null; done
    done
}
stop_session() {
    session_stop
    local i pid left=0
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    # Five seconds to end, then whatever is left is killed: a session that hangs
    # on its way out must not hang the test.
    for _ in $(seq 50); do
        left=0
        for pid in "${pids[@]}"; do running "$pid" && left=1; done
        [ $left = 0 ] && break
        sleep 0.1
    done
    [ $left = 1 ] && for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait "${pids[@]}" 2>/dev/null
    pids=()
    stop_leftovers
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY SWAYSOCK SESSION_X11_DISPLAY DBUS_SESSION_BUS_ADDRESS
}
trap 'stop_session; rm -rf "$work"' EXIT
trap 'exit 143' INT TERM

start_buses() {
    if [ $system_bus = 1 ]; then
        # Its own, with the session bus's open policy; the machine's is left alone.
        dbus-daemon --config-file=/usr/share/dbus-1/session.conf --nofork --nopidfile \
            --address="unix:path=$work/system-bus" >"$work/system-bus.log" 2>&1 &
        pids+=($!)
        wait_for test -S "$work/system-bus" || { echo "the system bus did not start"; return 1; }
    fi
    if [ $session_bus = 1 ]; then
        dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" >"$work/dbus.log" 2>&1 &
        pids+=($!)
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
        wait_for bus_has org.freedesktop.DBus || { echo "the session bus did not start"; return 1; }
    fi
}

# The program and the tests meet this session only, not a desktop the caller may
# be logged in to.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY SWAYSOCK I3SOCK DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER \
    QT_QPA_PLATFORM XDG_SESSION_TYPE XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
# The desktop's data home, where a suite places the desktop entry as built for
# the shell to find without an install; the command's own stays the caller's.
export TOLUMAR_DATA_HOME="$work/data"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system-bus"
export TOLUMAR_SESSION=$kind
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Made before the desktop starts, which then watches it for entries.
mkdir -p "$TOLUMAR_DATA_HOME/applications"

# A loaded machine now and then loses a server at start-up; try again before giving up.
start_or_exit() {
    local attempt started
    for attempt in 1 2 3; do
        started=$(date +%s%N)
        { start_buses && session_start; } >"$work/why" && break
        say "$(cat "$work/why") (attempt $attempt)"
        tail -n 30 "$work"/*.log >&2 2>/dev/null
        stop_session
        [ $attempt = 3 ] && exit 2
    done
    say "$kind ready in $((($(date +%s%N) - started) / 1000000)) ms"
}

start_or_exit
"$@"
status=$?
# A desktop that died during the command fails whatever test ran on it, which
# then says nothing about the program: it runs once more on a new session,
# which must pass on its own.
if [ $status != 0 ] && ! session_alive; then
    say "the command failed after $kind had died; running it again on a new session. Its last words:"
    tail -n 15 "$work"/*.log >&2 2>/dev/null
    stop_session
    rm -f "$work"/*.log
    start_or_exit
    "$@"
    status=$?
fi
exit $status
