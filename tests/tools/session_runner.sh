#!/usr/bin/env bash
# What every desktop entry leans on in scripts/session.sh: the command's status
# comes back as it is (a runner that lost it would pass every failing suite),
# the command meets the session and not the caller's desktop, and nothing of
# the session outlives it. On the cheapest sessions.
set -u
runner=$(dirname "$0")/../../scripts/session.sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for kind in no-wm; do
    for status in 0 1 3; do
        "$runner" --session "$kind" -- sh -c "exit $status" 2>/dev/null
        got=$?
        [ $got = $status ] || fail "$kind: the command ended with $status, the runner with $got"
    done
done

seen=$(DISPLAY=:99 WAYLAND_DISPLAY=wayland-99 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    "$runner" --session openbox -- sh -c \
    'echo "$TOLUMAR_SESSION|$DISPLAY|${WAYLAND_DISPLAY:-}|${DBUS_SESSION_BUS_ADDRESS:-}|$XDG_RUNTIME_DIR"' 2>/dev/null)
IFS='|' read -r session display wayland bus runtime <<<"$seen"
[ "$session" = openbox ] || fail "TOLUMAR_SESSION is '$session', not openbox"
[ -n "$display" ] && [ "$display" != :99 ] || fail "the command got the caller's DISPLAY ($display)"
[ -z "$wayland" ] || fail "the command got the caller's WAYLAND_DISPLAY ($wayland)"
[ -z "$bus" ] || fail "the command got the caller's session bus ($bus)"
[ -n "$runtime" ] && [ ! -e "$runtime" ] || fail "the session's runtime directory $runtime is left"
left=$(grep -lzx "XDG_RUNTIME_DIR=$runtime" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3)
[ -z "$left" ] || fail "processes of the session outlive it: $left"

"$runner" --session no-such-desktop -- true 2>/dev/null
[ $? = 2 ] || fail "an unknown session is not refused with status 2"

[ $failures = 0 ] && echo "PASS: session.sh passes the status on, isolates and cleans up"
exit $((failures > 0))
