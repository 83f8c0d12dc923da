#!/usr/bin/env bash
# Runs a command in a whole desktop shell, headless, and stops it all afterwards,
# exiting with the command's status:
#   gnome-wayland  GNOME Shell on Wayland (a 1920x1080 virtual monitor) with
#                  XWayland, and the AppIndicator extension as tray host unless
#                  --no-tray is given;
#   gnome-x11      GNOME Shell on X11, drawn into a private Xvfb, with the extension;
#   plasma         KDE Plasma on Wayland: kwin_wayland (virtual, with XWayland)
#                  and plasmashell, whose tray is the StatusNotifierItem host.
# Each gets a private session bus, a private stand-in for the system bus and a
# private runtime directory. The command gets DISPLAY (XWayland's or Xvfb's),
# WAYLAND_DISPLAY as a full path (Wayland shells) and TOLUMAR_SHELL.
#
#   scripts/shell-session.sh --shell gnome-wayland|gnome-x11|plasma [--no-tray] -- command [args...]
set -u

shell= tray=1
usage="usage: shell-session.sh --shell gnome-wayland|gnome-x11|plasma [--no-tray] -- command"
while [ $# -gt 0 ]; do
    case "$1" in
        --shell) shell=$2; shift ;;
        --no-tray) tray=0 ;;
        --) shift; break ;;
        *) echo "shell-session.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
tools=(dbus-daemon dbus-send gdbus xprop)
case $shell in
    gnome-wayland) tools+=(gnome-shell Xwayland) ;;
    gnome-x11) tools+=(gnome-shell Xvfb) ;;
    plasma) tools+=(kwin_wayland plasmashell Xwayland dbus-update-activation-environment) ;;
    *) echo "$usage" >&2; exit 2 ;;
esac
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "shell-session.sh: $tool is missing (run scripts/setup.sh test)" >&2; exit 2; }
done
[ $tray = 0 ] && [ $shell = plasma ] && { echo "shell-session.sh: plasma always has its tray" >&2; exit 2; }
appindicator=ubuntu-appindicators@ubuntu.com
if [ $tray = 1 ] && [ $shell != plasma ] && [ ! -d "/usr/share/gnome-shell/extensions/$appindicator" ]; then
    echo "shell-session.sh: the AppIndicator extension is missing (run scripts/setup.sh test)" >&2
    exit 2
fi

# A whole shell takes its time to come up on a loaded machine.
wait_seconds=60
. "$(dirname "${BASH_SOURCE[0]}")/session-common.sh"

start_buses() {
    # The shell dies at start without a system bus; this one is its own, with the
    # session bus's open policy, and the machine's bus is left alone.
    dbus-daemon --config-file=/usr/share/dbus-1/session.conf --nofork --nopidfile \
        --address="unix:path=$work/system-bus" >"$work/system-bus.log" 2>&1 &
    pids+=($!)
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system-bus"
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" >"$work/dbus.log" 2>&1 &
    pids+=($!)
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
    wait_for bus_has org.freedesktop.DBus || { echo "the session bus did not start"; return 1; }
    wait_for test -S "$work/system-bus" || { echo "the system bus did not start"; return 1; }
}

# --- GNOME Shell -------------------------------------------------------------

# JavaScript run in the shell; prints Eval's answer, a success flag and JSON.
shell_eval() {
    gdbus call --session --timeout 10 --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$1"
}
shell_says() { shell_eval "$1" | grep -qF "(true, '$2')"; }

# Settings live in memory, so extensions cannot be switched on there: a session
# mode of our own enables them. Eval, screenshots and the rest the tests ask of
# the shell need its unsafe mode, which only code in the shell can turn on: a
# two-line extension of our own.
write_gnome_data() {
    local extensions=("\"tolumar-test-unsafe@tolumar.org\"")
    [ $tray = 1 ] && extensions+=("\"$appindicator\"")
    mkdir -p "$work/share/gnome-shell/modes" "$work/share/gnome-shell/extensions/tolumar-test-unsafe@tolumar.org"
    printf '{"parentMode": "user", "enabledExtensions": [%s]}\n' "$(IFS=,; echo "${extensions[*]}")" \
        >"$work/share/gnome-shell/modes/tolumar-test.json"
    cat >"$work/share/gnome-shell/extensions/tolumar-test-unsafe@tolumar.org/metadata.json" <<'EOF'
{"uuid": "tolumar-test-unsafe@tolumar.org", "name": "Unsafe mode for tests", "description": "Opens Eval to the tests", "shell-version": ["43"]}
EOF
    cat >"$work/share/gnome-shell/extensions/tolumar-test-unsafe@tolumar.org/extension.js" <<'EOF'
function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() {}
EOF
}

gnome_ready() {
    shell_says 'Main.layoutManager._startingUp' false || return 1
    [ $tray = 0 ] || bus_has org.kde.StatusNotifierWatcher || return 1
    # It starts in the overview, as after a log-in; the tests want the desktop.
    shell_eval 'Main.overview.hide(); Main.overview.visible' | grep -qF "(true, 'false')"
}

# A shell that died at start is not waited for until the deadline.
gnome_ready_or_gone() { ! running $shell_pid || gnome_ready; }

start_gnome() {
    write_gnome_data
    mkdir -p "$work/home"
    local options=(--mode=tolumar-test --sm-disable)
    if [ $shell = gnome-wayland ]; then
        options+=(--headless --wayland --virtual-monitor 1920x1080 --wayland-display=wayland-tolumar)
    else
        rm -f "$work/display"
        Xvfb -displayfd 3 -screen 0 1920x1080x24 +extension GLX -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
        pids+=($!)
        wait_for test -s "$work/display" || { echo "Xvfb did not start"; return 1; }
        export DISPLAY=":$(head -n1 "$work/display")"
        wait_for xprop -root || { echo "no connection to $DISPLAY"; return 1; }
        options+=(--x11 --replace)
    fi
    # RUNNING_UNDER_GDM: XWayland takes display numbers from :1024 up, away from
    # the Xvfb sessions of other tests.
    env -u WAYLAND_DISPLAY GSETTINGS_BACKEND=memory RUNNING_UNDER_GDM=1 HOME="$work/home" \
        XDG_DATA_DIRS="$work/share:/usr/local/share:/usr/share" XDG_CONFIG_HOME="$work/home/.config" \
        setsid gnome-shell "${options[@]}" >"$work/shell.log" 2>&1 &
    shell_pid=$!
    pids+=($shell_pid)
    wait_for gnome_ready_or_gone || { echo "gnome-shell did not start"; return 1; }
    running $shell_pid || { echo "gnome-shell died at start"; return 1; }
    if [ $shell = gnome-wayland ]; then
        export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/wayland-tolumar"
        # XWayland's display and cookie, as the shell hands them to its clients.
        DISPLAY=$(shell_eval 'imports.gi.GLib.getenv("DISPLAY")' | sed -n "s/^(true, '\"\(.*\)\"')$/\1/p")
        XAUTHORITY=$(shell_eval 'imports.gi.GLib.getenv("XAUTHORITY")' | sed -n "s/^(true, '\"\(.*\)\"')$/\1/p")
        export DISPLAY XAUTHORITY
        # The shell listens on XWayland's socket itself: a client of an XWayland
        # that never came up would wait for ever.
        wait_for timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK || { echo "no connection to XWayland at $DISPLAY"; return 1; }
    fi
    # As root the shell greets with a notification; the tests look for their own.
    shell_eval 'Main.messageTray.getSources().forEach(s => s.destroy())' >/dev/null
}

# SIGTERM makes gnome-shell 43 crash and leave its lock files behind: it is asked
# to end, given a deadline, and only then killed, with what it started.
stop_gnome() {
    [ -n "${shell_pid:-}" ] && running "$shell_pid" || return 0
    shell_eval 'global.context.terminate()' >/dev/null 2>&1
    for _ in $(seq 100); do running "$shell_pid" || break; sleep 0.1; done
    running "$shell_pid" && kill -9 -- -"$shell_pid" 2>/dev/null
    wait "$shell_pid" 2>/dev/null
    shell_pid=
}

# --- KDE Plasma ----------------------------------------------------------------

plasma_ready() {
    bus_has org.kde.plasmashell && bus_has org.kde.StatusNotifierWatcher && bus_has org.kde.KWin.ScreenShot2
}

start_plasma() {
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

stop_plasma() { :; }

# The program and the tests meet this session only, not a desktop the caller may
# be logged in to; the program chooses its platform itself.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY SWAYSOCK I3SOCK DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -m 700 "$XDG_RUNTIME_DIR"
case $shell in
    gnome-wayland) export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME ;;
    gnome-x11) export XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP=GNOME ;;
    plasma) export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 ;;
esac
export TOLUMAR_SHELL=$shell
make_x11_socket_dir
kind=${shell%%-*}
# Whatever the session's bus or shell started on their own (kio workers, say)
# may outlive them: every process still running with this session's runtime
# directory is ended too.
stop_leftovers() {
    local pid left
    for _ in 1 2; do
        left=()
        for pid in $(grep -lzx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
            [ "$pid" != $$ ] && [ "$pid" != "$BASHPID" ] && left+=("$pid")
        done
        [ ${#left[@]} = 0 ] && return
        kill "${left[@]}" 2>/dev/null
        for _ in $(seq 30); do
            local alive=0
            for pid in "${left[@]}"; do running "$pid" && alive=1; done
            [ $alive = 0 ] && break
            sleep 0.1
        done
        for pid in "${left[@]}"; do running "$pid" && kill -9 "$pid" 2>/dev/null; done
    done
}
stop_all() { stop_$kind; stop_session; stop_leftovers; }
trap 'stop_all; rm -rf "$work"' EXIT

# The shell itself: gnome-shell or kwin_wayland.
shell_running() {
    case $kind in
        gnome) running "${shell_pid:-0}" ;;
        plasma) running "${kwin_pid:-0}" ;;
    esac
}

# A loaded machine now and then loses a server at start-up; try again before giving up.
start_or_exit() {
    local attempt
    for attempt in 1 2 3; do
        started=$(date +%s%N)
        { start_buses && start_$kind; } >"$work/why" && break
        echo "shell-session.sh: $(cat "$work/why") (attempt $attempt)" >&2
        tail -n 30 "$work"/*.log >&2 2>/dev/null
        stop_all
        unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
        [ $attempt = 3 ] && exit 2
    done
    echo "shell-session.sh: $shell ready in $(( ($(date +%s%N) - started) / 1000000 )) ms" >&2
}

start_or_exit
"$@"
status=$?
# A shell that crashed mid-test fails whatever test ran on it, which then says
# nothing about the program: it runs once more on a new session, which must
# pass on its own.
if [ $status != 0 ] && ! shell_running; then
    echo "shell-session.sh: the test failed after $shell had died; running it again on a new session. Its last words:" >&2
    tail -n 15 "$work"/shell.log "$work"/kwin.log >&2 2>/dev/null
    stop_all
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
    start_or_exit
    "$@"
    status=$?
fi
exit $status
