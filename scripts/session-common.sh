# Sourced by scripts/xsession.sh, scripts/wayland-session.sh and
# scripts/shell-session.sh: the session's work directory, its processes (pids,
# started in order) and their stopping on exit, and polling with a deadline.
# wait_seconds, set before sourcing, is how long wait_for polls (default ten
# seconds).

work=$(mktemp -d)
pids=()
running() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }
stop_session() {
    for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    # Five seconds to end, then whatever is left is killed: a session that hangs
    # on its way out must not hang the test.
    local pid left=0
    for _ in $(seq 50); do
        left=0
        for pid in "${pids[@]}"; do running "$pid" && left=1; done
        [ $left = 0 ] && break
        sleep 0.1
    done
    [ $left = 1 ] && for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait "${pids[@]}" 2>/dev/null
    pids=()
}
trap 'stop_session; rm -rf "$work"' EXIT
trap 'exit 143' INT TERM

# Polls for a condition, ten times a second, until the deadline.
wait_for() {
    for _ in $(seq $((${wait_seconds:-10} * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}
# The X socket directory, as systemd-tmpfiles makes it at boot, for sessions
# with XWayland. A fresh /tmp has none: kwin then starts no XWayland, and sway
# (as its own account) or mutter make one through the umask, which mutter then
# refuses as not writable by all, or as another account's.
make_x11_socket_dir() {
    [ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }
}
bus_has() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        "string:$1" | grep -q 'boolean true'
}
