#!/usr/bin/env bash
# Runs the README's test command as a new user would: in a fresh, minimal
# Debian 12 root (mmdebstrap, variant apt, plus git, ca-certificates and sudo),
# on a clone of this checkout's committed HEAD, in private mount and PID
# namespaces with a clean environment. Also checks that the run command, without
# a display, says so in one line and fails. Removes the root afterwards, prints
# the last lines and exits with the test command's status. Needs root: from
# another account it asks sudo.
#
#   scripts/test-fresh.sh
#
# The base root is cached as a tarball in ${XDG_CACHE_HOME:-$HOME/.cache}/tolumar/.
set -euo pipefail

# --- Inside: private mount and PID namespaces, fresh /proc, /dev, /tmp --------
inside() {
    local root=$1 qt_windows=$2
    set -e
    mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
    mount -t tmpfs -o nosuid,mode=0755 dev "$root/dev"
    local node
    for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
        set -- $node
        mknod -m 0666 "$root/dev/$1" c "$2" "$3"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$root/dev/shm"
    mount -t tmpfs -o nosuid,nodev,mode=1777 tmp "$root/tmp"
    if [ -n "$qt_windows" ]; then
        mkdir -p "$root/root/.cache/tolumar/qt-windows"
        mount --bind "$qt_windows" "$root/root/.cache/tolumar/qt-windows"
        mount -o remount,bind,ro "$root/root/.cache/tolumar/qt-windows"
    fi
    exec chroot "$root" /usr/bin/env -i \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root TERM=dumb LANG=C.UTF-8 \
        /bin/bash -c '
            cd "$HOME/tolumar"
            echo "== ./scripts/run.sh, without a display"
            out=$(./scripts/run.sh 2>&1 </dev/null); run_status=$?
            printf "%s\n" "$out"
            if [ $run_status -ne 0 ] && [ "$(printf "%s\n" "$out" | wc -l)" -eq 1 ] \
                && grep -q DISPLAY <<<"$out"; then
                echo "== run.sh: one line, status $run_status: as it should"
                run_ok=1
            else
                echo "== run.sh: FAILED: status $run_status, $(printf "%s\n" "$out" | wc -l) lines"
                run_ok=0
            fi
            echo "== ./scripts/test.sh"
            ./scripts/test.sh </dev/null; test_status=$?
            echo "== test.sh: status $test_status"
            [ $test_status -ne 0 ] && exit $test_status
            [ $run_ok = 1 ] || exit 1
            exit 0'
}

# Read whole before it runs, so that editing this file cannot upset a run.
main() {
    cd "$(dirname "$0")/.."
    repo=$PWD
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/tolumar

    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "test-fresh.sh: needs root (to build a root file system and enter namespaces), and sudo is missing" >&2
            exit 2
        fi
        echo "test-fresh.sh: needs root; asking sudo" >&2
        # The cache stays the caller's, made by the caller.
        mkdir -p "$cache"
        exec sudo -- env XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}" "$repo/scripts/test-fresh.sh" "$@"
    fi

    scripts/setup.sh fresh

    started=$SECONDS
    say() { printf 'test-fresh.sh [%4ds]: %s\n' $((SECONDS - started)) "$*"; }

    # --- The base root, built once for these inputs --------------------------
    suite=bookworm variant=apt include=git,ca-certificates,sudo
    mirrors=(
        "deb http://deb.debian.org/debian bookworm main"
        "deb http://deb.debian.org/debian bookworm-updates main"
        "deb http://deb.debian.org/debian-security bookworm-security main"
    )
    key=$(printf '%s\n' "$suite" "$variant" "$include" "${mirrors[@]}" | sha256sum | cut -c1-16)
    base=$cache/base-$suite-$variant-$key.tar
    mkdir -p "$cache"
    if [ -f "$base" ]; then
        say "base root: $base (cached)"
    else
        say "base root: building $base with mmdebstrap"
        mmdebstrap --format=tar --variant="$variant" --include="$include" "$suite" "$base.part" "${mirrors[@]}"
        mv "$base.part" "$base"
        [ -z "${SUDO_UID:-}" ] || chown "$SUDO_UID:$SUDO_GID" "$cache" "$base"
        say "base root: built"
    fi

    # --- A fresh root from it, with the clone --------------------------------
    root=$(mktemp -d "${TMPDIR:-/var/tmp}/tolumar-fresh.XXXXXX")
    log=$root.log
    trap 'rm -rf "$root"' EXIT
    tar -xf "$base" -C "$root"
    # The network is the host's, and so is its name service.
    cp /etc/resolv.conf "$root/etc/resolv.conf"

    # Through sudo the checkout belongs to another account, which git refuses by default.
    git_() { git -c safe.directory='*' "$@"; }
    commit=$(git_ rev-parse HEAD)
    # Only what is committed: the clone comes from HEAD, not from the working tree.
    git_ clone --quiet --no-hardlinks "$repo" "$root/root/tolumar"
    git -C "$root/root/tolumar" checkout --quiet --detach "$commit"
    say "clone: $(git -C "$root/root/tolumar" log -1 --format='%h %s')"
    [ -z "$(git_ status --porcelain --untracked-files=no)" ] \
        || say "note: the checkout has uncommitted changes; they are not part of this run"

    # The Windows build's Qt cache, when there is one, is lent read-only: the fresh
    # run then proves every install step without rebuilding Qt.
    qt_windows=$cache/qt-windows
    [ -d "$qt_windows" ] || qt_windows=

    say "running ./scripts/run.sh and ./scripts/test.sh in the fresh root (log: $log)"
    # There before tail follows it, which would otherwise give up on a missing file.
    : >"$log"
    unshare --mount --propagation private --pid --fork --kill-child \
        bash -c "$(declare -f inside); inside \"\$@\"" inside "$root" "$qt_windows" >"$log" 2>&1 &
    local namespace=$!
    # unshare itself ignores INT and TERM: an interrupted run ends the namespace's
    # first process, and with it every process inside.
    trap 'kill -KILL $(cat /proc/$namespace/task/$namespace/children) 2>/dev/null; wait $namespace; exit 130' INT TERM
    # The steps and the tests' results as they come; the whole output is in the log.
    tail -n +1 -f --pid=$namespace "$log" \
        | grep --line-buffered -E '^== |^run\.sh: |^Installing:|^package: |Test +#[0-9]+:|tests passed' &
    status=0
    wait $namespace || status=$?
    wait
    trap - INT TERM

    if [ $status -ne 0 ]; then
        # The failing test functions, wherever they are in the log.
        grep -E -A1 '^FAIL!|^QFATAL|Test +#[0-9]+: .*\*\*\*|^== run.sh: FAILED' "$log" | head -n 80 || true
        echo "..."
    fi
    tail -n 40 "$log"
    say "fresh root: status $status (whole log: $log)"
    return $status
}

main "$@"
