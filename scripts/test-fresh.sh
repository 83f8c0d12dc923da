#!/usr/bin/env bash
# Runs the README's test command as a new user would: in a fresh, minimal
# Debian 12 root (mmdebstrap, variant apt, plus git, ca-certificates and sudo),
# on a clone of this checkout's committed HEAD, in private mount and PID
# namespaces with an empty environment: no LANG or LC_*, as in a container. Also
# checks that the run command, without a display, says so in one line and
# fails. Removes the root afterwards, prints the last lines and exits with the
# test command's status. Needs root: from another account it asks sudo.
#
#   scripts/test-fresh.sh
#
# The root's packages come from this machine's own Debian entries
# (scripts/debian-sources.sh), so a mirror or proxy it uses is used here too.
# Cached in ${XDG_CACHE_HOME:-$HOME/.cache}/tolumar/: the base root as a tarball
# keyed by its inputs, apt's downloaded packages (apt checks each against the
# archive's hashes, and still installs every one inside the root), and the
# Qt-for-Windows build, shared with the root both ways: built once, inside or
# outside, and reused by every later run.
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
    # Every machine has /sys; without it gnome-shell cannot find its own
    # systemd unit and mutter gives up on XWayland.
    mount -t sysfs -o nosuid,nodev,noexec,ro sysfs "$root/sys" 2>/dev/null || mount --rbind /sys "$root/sys"
    mkdir -p "$root/root/.cache/tolumar/qt-windows"
    mount --bind "$qt_windows" "$root/root/.cache/tolumar/qt-windows"
    exec chroot "$root" /usr/bin/env -i \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root TERM=dumb \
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
    # The archive is this machine's: its entries for the root's release.
    sources=$(scripts/debian-sources.sh deb "$suite") || {
        echo "test-fresh.sh: the fresh root is Debian 12 ($suite), installed from this machine's apt entries for it; there are none" >&2
        exit 1
    }
    key=$(printf '%s\n' "$suite" "$variant" "$include" "$sources" | sha256sum | cut -c1-16)
    base=$cache/base-$suite-$variant-$key.tar
    mkdir -p "$cache"
    if [ -f "$base" ]; then
        say "base root: $base (cached)"
    else
        say "base root: building $base with mmdebstrap"
        rm -f "$base.part"
        printf '%s\n' "$sources" | mmdebstrap --format=tar --variant="$variant" --include="$include" \
            "$suite" "$base.part" -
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
    # The root is thrown away after the run: dpkg need not sync every file it
    # unpacks (on a busy disk each sync waits on everyone else's writes).
    echo force-unsafe-io > "$root/etc/dpkg/dpkg.cfg.d/unsafe-io"

    # Through sudo the checkout belongs to another account, which git refuses by default.
    git_() { git -c safe.directory='*' "$@"; }
    commit=$(git_ rev-parse HEAD)
    # Only what is committed: the clone comes from HEAD, not from the working tree.
    git_ clone --quiet --no-hardlinks "$repo" "$root/root/tolumar"
    git -C "$root/root/tolumar" checkout --quiet --detach "$commit"
    say "clone: $(git -C "$root/root/tolumar" log -1 --format='%h %s')"
    [ -z "$(git_ status --porcelain --untracked-files=no)" ] \
        || say "note: the checkout has uncommitted changes; they are not part of this run"

    # Shared read-write: a cold machine builds Qt for Windows once, in here, and
    # keeps it. build-qt-windows.sh locks a key while building it and stamps it
    # last, so a run killed half-way leaves nothing taken as complete.
    qt_windows=$cache/qt-windows debs=$cache/apt-archives
    mkdir -p "$qt_windows" "$debs"
    [ -z "${SUDO_UID:-}" ] || chown "$SUDO_UID:$SUDO_GID" "$qt_windows" "$debs"
    # apt's downloads from earlier runs, copied in rather than shared: apt locks
    # its archive directory and would fail a second run at the same time.
    find "$debs" -maxdepth 1 -name '*.deb' -exec cp --link -t "$root/var/cache/apt/archives" {} + 2>/dev/null \
        || find "$debs" -maxdepth 1 -name '*.deb' -exec cp --remove-destination -t "$root/var/cache/apt/archives" {} +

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
        | grep --line-buffered -E '^== |^run\.sh: |^Executing workflow step|^test(-windows)?\.sh: |^Installing:|^package: |^Qt .*for Windows: |Test +#[0-9]+:|tests passed' \
        | while IFS= read -r line; do printf '[%4ds] %s\n' $((SECONDS - started)) "$line"; done &
    status=0
    wait $namespace || status=$?
    wait
    trap - INT TERM

    if [ $status -ne 0 ]; then
        # The failing test functions, wherever they are in the log.
        grep -E -A1 '^FAIL!|^QFATAL|Test +#[0-9]+: .*\*\*\*|^== run.sh: FAILED' "$log" | head -n 80 || true
        echo "..."
    fi
    # The root's new downloads, each under its name only once it is whole.
    local deb
    for deb in "$root"/var/cache/apt/archives/*.deb; do
        [ -f "$deb" ] && [ ! -e "$debs/${deb##*/}" ] || continue
        ln "$deb" "$debs/${deb##*/}" 2>/dev/null \
            || { cp "$deb" "$debs/.${deb##*/}" && mv "$debs/.${deb##*/}" "$debs/${deb##*/}"; }
    done
    # What the root added to the caches stays the caller's.
    [ -z "${SUDO_UID:-}" ] || chown -R "$SUDO_UID:$SUDO_GID" "$qt_windows" "$debs"
    tail -n 40 "$log"
    say "fresh root: status $status (whole log: $log)"
    return $status
}

main "$@"
