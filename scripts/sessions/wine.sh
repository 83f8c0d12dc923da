# The Windows build under Wine: a bare X server, where Wine's own desktop is
# the window manager and, in its taskbar, the tray (--tray asks for nothing more).
. "$here/sessions/no-wm.sh"
session_options() { :; }
