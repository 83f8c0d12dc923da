# openbox; --tray: trayer, an XEmbed tray. No session bus.
. "$here/sessions/x11.sh"
session_bus=0
wm=(openbox --sm-disable)
tools+=(openbox)
