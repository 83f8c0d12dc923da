# The Windows build under Wine: a bare X server, where Wine's own desktop is
# the window manager and draws the tray.
. "$here/sessions/no-wm.sh"
