#!/usr/bin/env bash
# The program as the behaviour suites start it in the wine session
# (scripts/sessions/wine.sh, where it is TOLUMAR_EXE): the Windows build's
# tolumar.exe under Wine, with the arguments given, exec'd in this process so
# that the pid the tests hold is the program's, which its X windows carry.
#
# The clock: Wine's timers run on its server's clock, so libfaketime's fast
# clock (LD_PRELOAD and FAKETIME, as the program driver sets them) holds only
# with a server on that clock, and every process of it on the same start
# (libfaketime's faketime shares it through FAKETIME_SHARED). Each rate gets
# its own copy of the session's prefix and its own server, made once, under a
# lock, and brought up before the first program: Wine's own waits at a
# server's first start (its services, explorer's desktop) run on that clock
# too, and at twenty times speed they ran out before a busy machine got
# there, leaving the first program with no window. A keeper holds the desktop
# open between programs, as it ends shortly after the last one.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exe=${TOLUMAR_WINDOWS_EXE:?the Windows build\'s tolumar.exe}
prefixes=${TOLUMAR_WINE_PREFIXES:?run through scripts/session.sh --session wine}
. "$here/../../scripts/wine-prefix.sh"

# A Windows Qt has no xcb: the session's platform is for the tests' own windows.
unset QT_QPA_PLATFORM
rate=1
[ -n "${FAKETIME:-}" ] && rate=${FAKETIME##*x}
wine_env "$prefixes/x$rate"
server_up() { [ -s "$WINEPREFIX.clock" ] && kill -0 "$(head -n1 "$WINEPREFIX.clock")" 2>/dev/null; }
# Started apart from this script's output, which they would hold open for CTest.
start_server() {
    rm -f "$WINEPREFIX.keep"; [ -d "$WINEPREFIX" ] || cp -al "$prefixes/template" "$WINEPREFIX" || return 1
    local keeper server shared=
    if [ "$rate" = 1 ]; then
        wineserver -f -p </dev/null >/dev/null 2>&1 9>&- &
        keeper=$!
    else
        # faketime names its semaphore and memory by its pid and refuses to start
        # where they exist, as they do after every faketime that was killed: a
        # name with this pid in it is one whose maker has gone.
        (
            rm -f "/dev/shm/sem.faketime_sem_$BASHPID" "/dev/shm/faketime_shm_$BASHPID"
            exec faketime -f "$fake" wineserver -f -p
        ) </dev/null >/dev/null 2>&1 9>&- &
        keeper=$!
        for _ in $(seq 200); do
            kill -0 "$keeper" 2>/dev/null || return 1
            server=$(pgrep -P "$keeper" | head -n1)
            [ -n "$server" ] && shared=$(tr '\0' '\n' <"/proc/$server/environ" | sed -n 's/^FAKETIME_SHARED=//p')
            [ -n "$shared" ] && break
            sleep 0.05
        done
        [ -n "$shared" ] || return 1
        export LD_PRELOAD=$preload FAKETIME=$fake FAKETIME_SHARED=$shared FAKETIME_DONT_RESET=1 NO_FAKE_STAT=1
    fi
    # The desktop and the services up, and kept up, before any program of the tests.
    mkfifo "$WINEPREFIX.keep"
    wine cmd /c pause <>"$WINEPREFIX.keep" >/dev/null 2>&1 9>&- &
    local status=0
    WINEDEBUG=err+all wine "${TOLUMAR_WINDOWS_PROBE:?the Windows build\'s windows_probe.exe}" styles '*' </dev/null >"$WINEPREFIX.log" 2>&1 9>&- || status=$?
    [ $status = 0 ] || {
        echo "wine_program.sh: the first Windows program of the x$rate server ended with $status" >&2
        tail -n 20 "$WINEPREFIX.log" >&2
        return 1
    }
    printf '%s\n%s\n' "$keeper" "$shared" >"$WINEPREFIX.clock"
}
preload=${LD_PRELOAD:-} fake=${FAKETIME:-}
(
    unset LD_PRELOAD FAKETIME
    flock 9
    server_up || start_server || { echo "wine_program.sh: no Wine server for x$rate" >&2; exit 1; }
) 9>"$prefixes/lock" || exit 1
if [ "$rate" != 1 ]; then
    FAKETIME_SHARED=$(sed -n 2p "$WINEPREFIX.clock")
    export FAKETIME_SHARED FAKETIME_DONT_RESET=1 NO_FAKE_STAT=1
fi

# From the build directory Qt's DLLs are where the build found Qt.
dlls=()
qt=$(sed -n 's|^Qt6_DIR:PATH=\(.*\)/lib/cmake/Qt6$|\1|p' "$(dirname "$exe")/CMakeCache.txt" 2>/dev/null)
[ -n "$qt" ] && dlls=(--dlls "$qt/bin")
exec "$here/../../scripts/wine-run.sh" "${dlls[@]}" "$exe" "$@" </dev/null
