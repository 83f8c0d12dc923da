# Sourced by gnome-wayland.sh and gnome-x11.sh: GNOME Shell, headless, with the
# AppIndicator extension as tray host unless --no-tray is given. Its settings
# are in memory; a session mode of its own enables the extensions, one of which
# opens Eval to the tests. The command finds the shell in TOLUMAR_SHELL, the
# count of monitors in TOLUMAR_MONITORS.

# A whole shell takes its time to come up on a loaded machine.
wait_seconds=60
system_bus=1
tray=${tray:-1}
appindicator=ubuntu-appindicators@ubuntu.com
tools=(gdbus xprop gnome-shell)
session_options() {
    [ "$tray" = 0 ] || [ -d "/usr/share/gnome-shell/extensions/$appindicator" ] \
        || { say "the AppIndicator extension is missing (run scripts/setup.sh test)"; return 1; }
    [ "$monitors" = 1 ] || [ "$kind" = gnome-wayland ] || { say "$kind has one monitor"; return 1; }
}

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
    [ "$tray" = 1 ] && extensions+=("\"$appindicator\"")
    mkdir -p "$work/share/gnome-shell/modes" "$work/share/gnome-shell/extensions/tolumar-test-unsafe@tolumar.org"
    printf '{"parentMode": "user", "enabledExtensions": [%s]}\n' "$(IFS=,; echo "${extensions[*]}")" \
        >"$work/share/gnome-shell/modes/tolumar-test.json"
    cat >"$work/share/gnome-shell/extensions/tolumar-test-unsafe@tolumar.org/metadata.json" <<'JSON'
{"uuid": "tolumar-test-unsafe@tolumar.org", "name": "Unsafe mode for tests", "description": "Opens Eval to the tests", "shell-version": ["43"]}
JSON
    cat >"$work/share/gnome-shell/extensions/tolumar-test-unsafe@tolumar.org/extension.js" <<'JS'
function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() {}
JS
}

gnome_ready() {
    shell_says 'Main.layoutManager._startingUp' false || return 1
    [ "$tray" = 0 ] || bus_has org.kde.StatusNotifierWatcher || return 1
    # It starts in the overview, as after a log-in; the tests want the desktop.
    shell_eval 'Main.overview.hide(); Main.overview.visible' | grep -qF "(true, 'false')"
}

# A shell that died at start is not waited for until the deadline.
gnome_ready_or_gone() { ! running $shell_pid || gnome_ready; }

# gnome_options, from the desktop's file: the shell's options for its display.
start_gnome() {
    export TOLUMAR_SHELL=$kind XDG_CURRENT_DESKTOP=GNOME TOLUMAR_MONITORS=$monitors
    make_x11_socket_dir
    write_gnome_data
    mkdir -p "$work/home"
    # RUNNING_UNDER_GDM: XWayland takes display numbers from :1024 up, away from
    # the Xvfb sessions of other tests.
    env -u WAYLAND_DISPLAY GSETTINGS_BACKEND=memory RUNNING_UNDER_GDM=1 HOME="$work/home" \
        XDG_DATA_DIRS="$work/share:/usr/local/share:/usr/share" XDG_DATA_HOME="$TOLUMAR_DATA_HOME" \
        XDG_CONFIG_HOME="$work/home/.config" \
        setsid gnome-shell --mode=tolumar-test --sm-disable "$@" >"$work/shell.log" 2>&1 &
    shell_pid=$!
    pids+=($shell_pid)
    wait_for gnome_ready_or_gone || { echo "gnome-shell did not start"; return 1; }
    running $shell_pid || { echo "gnome-shell died at start"; return 1; }
}

# As root the shell greets with a notification; the tests look for their own.
# No banners: the shell lays them over every window, full-screen ones too (its
# "is ready" for a window it kept from the focus), where the tests judge the screen.
clear_notifications() {
    shell_eval 'Main.messageTray.getSources().forEach(s => s.destroy())' >/dev/null
    shell_eval 'new imports.gi.Gio.Settings({schema_id: "org.gnome.desktop.notifications"}).set_boolean("show-banners", false)' >/dev/null
}

# SIGTERM makes gnome-shell 43 crash and leave its lock files behind: it is asked
# to end, given a deadline, and only then killed, with what it started.
session_stop() {
    [ -n "${shell_pid:-}" ] && running "$shell_pid" || return 0
    shell_eval 'global.context.terminate()' >/dev/null 2>&1
    for _ in $(seq 100); do running "$shell_pid" || break; sleep 0.1; done
    running "$shell_pid" && kill -9 -- -"$shell_pid" 2>/dev/null
    wait "$shell_pid" 2>/dev/null
    shell_pid=
}

session_alive() { running "${shell_pid:-0}"; }
