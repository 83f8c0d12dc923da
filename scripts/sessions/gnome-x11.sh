# GNOME Shell on X11, drawn into a private 1920x1080 Xvfb.
. "$here/sessions/gnome.sh"
tools+=(Xvfb)

session_start() {
    export XDG_SESSION_TYPE=x11
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 +extension GLX -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for test -s "$work/display" || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    wait_for xprop -root || { echo "no connection to $DISPLAY"; return 1; }
    start_gnome --x11 --replace || return 1
    clear_notifications
}
