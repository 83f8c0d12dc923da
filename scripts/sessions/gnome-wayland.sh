# GNOME Shell on Wayland, on a 1920x1080 virtual monitor (--monitors 2: two,
# side by side), with XWayland (DISPLAY, from :1024 up); WAYLAND_DISPLAY as a
# full path.
. "$here/sessions/gnome.sh"
tools+=(Xwayland)

session_start() {
    export XDG_SESSION_TYPE=wayland
    local screens=(--virtual-monitor 1920x1080)
    [ "$monitors" = 2 ] && screens+=(--virtual-monitor 1920x1080)
    start_gnome --headless --wayland "${screens[@]}" --wayland-display=wayland-tolumar || return 1
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/wayland-tolumar"
    # XWayland's display and cookie, as the shell hands them to its clients.
    DISPLAY=$(shell_eval 'imports.gi.GLib.getenv("DISPLAY")' | sed -n "s/^(true, '\"\(.*\)\"')$/\1/p")
    XAUTHORITY=$(shell_eval 'imports.gi.GLib.getenv("XAUTHORITY")' | sed -n "s/^(true, '\"\(.*\)\"')$/\1/p")
    export DISPLAY XAUTHORITY
    # The shell listens on XWayland's socket itself: a client of an XWayland
    # that never came up would wait for ever.
    wait_for timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK || { echo "no connection to XWayland at $DISPLAY"; return 1; }
    clear_notifications
}
