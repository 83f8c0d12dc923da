# KDE's kwin_x11 with Breeze title bars; --tray: trayer.
. "$here/sessions/x11.sh"
x11_two_outputs
wm=(env KWIN_COMPOSE=N kwin_x11 --replace)
tools+=(kwin_x11)
