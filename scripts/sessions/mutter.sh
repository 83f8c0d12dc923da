# GNOME's window manager on X11; --tray: trayer.
. "$here/sessions/x11.sh"
x11_two_outputs
# GNOME's settings from memory: no dconf of the caller's, none left behind.
wm=(env GSETTINGS_BACKEND=memory mutter --x11 --replace)
tools+=(mutter)
