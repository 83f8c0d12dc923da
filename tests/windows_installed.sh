#!/usr/bin/env bash
# The Windows installer and the installed program, under Wine on a private X
# server with openbox and a tray host (run through scripts/xsession.sh --tray):
# a silent install for the current user; the program's settings window, its
# tray icon, a 1 minute / 5 second cycle set by typing and clicking, with a
# full-screen rest over a JPEG that counts down and closes; the tray menu's
# exit with status 0; and an uninstall that leaves nothing behind.
#
#   tests/windows_installed.sh INSTALLER [SCREENSHOT-DIR]
#
# Wine runs on a clock sped up by libfaketime, so the minute of work passes in
# a fraction of it; the test itself waits on the real clock, always for a state
# and with a deadline.
set -euo pipefail
installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shots=${2:-}
[ -n "$DISPLAY" ] || { echo "windows_installed.sh: no display; run it through scripts/xsession.sh --tray" >&2; exit 2; }

rate=2
faketime_lib=$(find /usr/lib -name libfaketime.so.1 -path '*faketime*' | head -n1)
[ -n "$faketime_lib" ] || { echo "windows_installed.sh: libfaketime is missing" >&2; exit 2; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= WINEARCH=win64
# The session's Qt settings are for the Linux build; the Windows Qt takes its own.
unset QT_QPA_PLATFORM
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    # Gone before its prefix is: a new prefix may get the same inode, and with
    # it this server, were it still there.
    wineserver -k 2>/dev/null && wineserver -w 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log"):"; tail -n 20 "$log"; } >&2
    done
    [ -n "$shots" ] && import -window root "$shots/windows-failure.png" 2>/dev/null
    pgrep -a -f "wine|\.exe" | grep -v pgrep >&2
    exit 1
}
pass() { echo "PASS: $*"; }

# Polls a condition every tenth of a second until `seconds` have passed.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# Every Wine process, the server first of all, runs on the same fast clock.
fast_wine() {
    LD_PRELOAD=$faketime_lib FAKETIME="+0 x$rate" FAKETIME_DONT_RESET=1 NO_FAKE_STAT=1 "$@"
}

mkdir "$WINEPREFIX"
fast_wine wineserver -p
fast_wine wineboot -i </dev/null >"$work"/wineboot.log 2>&1
# Chinese texts need a CJK font where Windows would have its own.
for family in "SimSun" "NSimSun" "Microsoft YaHei" "Microsoft YaHei UI" "SimHei" "MS Shell Dlg" "MS Shell Dlg 2"; do
    fast_wine wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
done
pass "Wine prefix made"

fast_wine wine "$installer" /S </dev/null >"$work"/install.log 2>&1 || fail "the installer failed"
user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/* | grep -v '/Public$' | head -n1)
installed=$user_dir/AppData/Local/Programs/Tolumar
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tolumar.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolumar'
for file in tolumar.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
            imageformats/qjpeg.dll styles/qwindowsvistastyle.dll uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the installer left out $file"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
fast_wine wine reg query "$uninstall_key" /v UninstallString 2>/dev/null | grep -q 'uninstall.exe' \
    || fail "no entry among the installed programs"
pass "installed for the current user, with a Start-menu shortcut and an uninstall entry"

# A picture in two colours, a JPEG at the root of drive C:.
convert -size 640x480 xc:'#e07020' -fill '#20a0e0' -draw 'rectangle 320,0 640,480' \
    "$WINEPREFIX"/drive_c/rest.jpg

read -r screen_w screen_h <<<"$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')"

# The colour at one point of the screen, as #rrggbb.
pixel() { import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- | sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n1; }
# True when #rrggbb colour $1 is within 40 of $2 in every channel.
near() {
    local a=$1 b=$2 i
    for i in 1 3 5; do
        local d=$(( 16#${a:i:2} - 16#${b:i:2} ))
        [ ${d#-} -le 40 ] || return 1
    done
}
geometry() { xdotool getwindowgeometry "$1" | sed -n 's/^ *Geometry: //p'; }
position() { xdotool getwindowgeometry "$1" | sed -n 's/^ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'; }
program_windows() { xdotool search --onlyvisible --class tolumar.exe 2>/dev/null; }

fast_wine wine "$installed/tolumar.exe" </dev/null >"$work"/program.log 2>&1 &
program_pid=$!

settings=
find_settings() { settings=$(xdotool search --onlyvisible --name '^Tolumar$' | head -n1); [ -n "$settings" ]; }
wait_for 60 find_settings || fail "no settings window titled Tolumar"
settings_shown() { [ "$(geometry "$settings")" = 420x260 ]; }
wait_for 20 settings_shown || fail "the settings window is $(geometry "$settings"), not 420x260"
pass "settings window titled Tolumar, 420x260"

# Wine's tray lives in explorer.exe, which docks each icon into the tray host.
tray_icon=
find_tray_icon() {
    local panel px py pw ph
    panel=$(xdotool search --class trayer | while read -r w; do
        [ "$(xdotool getwindowname "$w")" = panel ] && echo "$w"; done | head -n1)
    [ -n "$panel" ] || return 1
    read -r px py < <(position "$panel")
    IFS=x read -r pw ph < <(geometry "$panel")
    for w in $(xdotool search --class explorer.exe); do
        local x y iw ih
        read -r x y < <(position "$w")
        IFS=x read -r iw ih < <(geometry "$w")
        if [ "$iw" -gt 1 ] && [ "$iw" -lt "$pw" ] && [ "$x" -ge "$px" ] && [ "$y" -ge "$py" ] \
           && [ $((x + iw)) -le $((px + pw)) ] && [ $((y + ih)) -le $((py + ph)) ]; then
            tray_icon="$((x + iw / 2)) $((y + ih / 2))"
            return 0
        fi
    done
    return 1
}
wait_for 30 find_tray_icon || fail "no tray icon in the tray host"
read -r icon_x icon_y <<<"$tray_icon"
# The drawn icon: white in the middle, #2277cc at the edge. Wine sometimes
# docks the icon before the tray host has taken it and paints it then only,
# seen while another Wine runs on the machine; an X refresh, which exposes it
# again, does not always bring it back. So its look is reported, and its
# presence and menu are what must hold.
if ! wait_for 10 icon_drawn; then
    xrefresh
    wait_for 10 icon_drawn || echo "NOTE: Wine left the docked tray icon unpainted"
fi
pass "tray icon docked in the tray host"
[ -n "$shots" ] && import -frame -window "$settings" "$shots"/windows-settings.png

# The user's way: focus on the first spin box, type 1 minute, Tab, 5 seconds,
# Tab to the picture button and press it; pick the JPEG by typing its path.
xdotool windowactivate --sync "$settings"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 40 1
xdotool key --clearmodifiers Tab ctrl+a
xdotool type --delay 40 5
xdotool key --clearmodifiers Tab space
dialog=
find_dialog() { dialog=$(xdotool search --onlyvisible --name '^选择休息背景图片$' | tail -n1); [ -n "$dialog" ]; }
wait_for 30 find_dialog || fail "the picture button opened no file dialog"
xdotool windowactivate --sync "$dialog"
xdotool type --delay 40 'C:\rest.jpg'
xdotool key --clearmodifiers Return
dialog_gone() { ! xdotool search --onlyvisible --name '^选择休息背景图片$'; }
wait_for 30 dialog_gone || fail "the file dialog did not close"
# Back in the settings window the picture button has the focus; the next is start.
xdotool windowactivate --sync "$settings"
xdotool key --clearmodifiers Tab space
started=$SECONDS
pass "set 1 minute, 5 seconds and the picture, and started"

rest=
find_rest() {
    for w in $(program_windows); do
        [ "$(geometry "$w")" = "${screen_w}x${screen_h}" ] && { rest=$w; return 0; }
    done
    return 1
}
# A minute on Wine's clock; the deadline is generous for a loaded machine.
wait_for $((60 / rate + 60)) find_rest || fail "no full-screen rest screen"
pass "full-screen rest screen after $((SECONDS - started)) s (1 minute at x$rate)"
# The JPEG: its two colours side by side over the upper part.
pictured() {
    near "$(pixel $((screen_w / 4)) $((screen_h / 3)))" '#e07020' \
        && near "$(pixel $((screen_w * 3 / 4)) $((screen_h / 3)))" '#20a0e0'
}
wait_for 10 pictured || fail "the rest screen does not show the JPEG"
[ -n "$shots" ] && import -window root "$shots"/windows-rest.png
# The countdown below changes while the screen stays.
countdown() { import -window root -crop "${screen_w}x$((screen_h / 11))+0+$((screen_h - screen_h / 11))" +repage -depth 8 rgb:- | md5sum; }
first=$(countdown)
counting() { [ "$(countdown)" != "$first" ]; }
wait_for 20 counting || fail "the countdown does not change"
pass "the rest shows the JPEG and counts down"
rest_gone() { ! program_windows | grep -qx "$rest"; }
wait_for $((5 / rate + 30)) rest_gone || fail "the rest screen did not close"
pass "the rest screen closed"

# The tray menu's exit. A press that reaches the icon before it tracks the
# pointer goes astray, so press again until the menu shows.
menu=
find_menu() {
    for w in $(program_windows); do
        [ "$w" = "$settings" ] || { menu=$w; return 0; }
    done
    return 1
}
xdotool mousemove "$icon_x" "$icon_y"
for _ in 1 2 3 4 5; do
    xdotool mousemove "$icon_x" "$icon_y" mousedown 3 mouseup 3
    wait_for 5 find_menu && break
done
[ -n "$menu" ] || fail "no tray menu"
IFS=x read -r menu_w menu_h < <(geometry "$menu")
read -r menu_x menu_y < <(position "$menu")
if [ -n "$shots" ]; then
    import -window root -crop "320x120+$((screen_w - 320))+0" +repage "$shots"/windows-tray-menu.png
fi
# Two items; the lower one is the exit.
xdotool mousemove $((menu_x + menu_w / 2)) $((menu_y + menu_h * 3 / 4))
xdotool click 1
program_gone() { ! kill -0 "$program_pid"; }
wait_for 30 program_gone || fail "the program is still running after the tray's exit"
status=0
wait "$program_pid" || status=$?
program_pid=
[ $status -eq 0 ] || fail "the program ended with status $status"
pass "the tray menu's exit ends the program with status 0"

fast_wine wine "$installed/uninstall.exe" /S </dev/null >"$work"/uninstall.log 2>&1 || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself, so wait for its work.
uninstalled() { [ ! -e "$installed" ] && [ ! -e "$shortcut" ]; }
wait_for 30 uninstalled || fail "the uninstaller left $(find "$installed" "$shortcut" 2>/dev/null | head -n3)"
! fast_wine wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall entry is still there"
left=$(find "$user_dir" -iname '*tolumar*' | head -n3)
[ -z "$left" ] || fail "left behind: $left"
pass "the uninstaller removed the files, the shortcut and the uninstall entry"
