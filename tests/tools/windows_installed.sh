#!/usr/bin/env bash
# The Windows installer and the installed program, under Wine's own desktop on a
# private X server (run through scripts/session.sh --session no-wm): a silent install
# for the current user, the program with its manifest; the settings window with the program's icon and legible
# Chinese; installing and uninstalling over the running program refused, with
# nothing changed; the tray icon in Wine's taskbar; a 1 minute / 40 second cycle
# set by typing, with a full-screen rest over a JPEG that counts down and closes,
# out of the task bar, of which a program taking the foreground all along gets no
# key, and that a window opened during it (one asking to stay on top too) does
# not stay above; the tray menu's
# exit with status 0; and an uninstall that leaves nothing behind.
#
#   tests/tools/windows_installed.sh INSTALLER [SCREENSHOT-DIR]
#
# The probe (tests/tools/windows_probe.c) is taken from beside the installer, or from
# TOLUMAR_WINDOWS_PROBE.
#
# Wine's desktop is one X window the size of the screen, holding the program's
# windows and a taskbar with a tray that Wine draws itself: no tray host to dock
# into and no window manager between the test and the program. Windows are
# found in the X server, the tray icon by its pixels; clicks are plain pointer
# clicks.
#
# Wine runs on a clock sped up by libfaketime, so the minute of work passes in
# a fraction of it; the test itself waits on the real clock, always for a state
# and with a deadline.
set -euo pipefail
installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shots=${2:-}
probe=${TOLUMAR_WINDOWS_PROBE:-$(dirname "$installer")/windows_probe.exe}
[ -f "$probe" ] || { echo "windows_installed.sh: no $probe" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "windows_installed.sh: no display; run it through scripts/session.sh --session no-wm" >&2; exit 2; }
! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
    || { echo "windows_installed.sh: Wine's desktop is the window manager here; run it with session.sh --session no-wm" >&2; exit 2; }

rate=2
faketime_lib=$(find /usr/lib -name libfaketime.so.1 -path '*faketime*' | head -n1)
[ -n "$faketime_lib" ] || { echo "windows_installed.sh: libfaketime is missing" >&2; exit 2; }

work=$(mktemp -d)
. "$(dirname "$0")"/../../scripts/wine-prefix.sh
wine_env "$work"/prefix
# The session's Qt settings are for the Linux build; the Windows Qt takes its own.
unset QT_QPA_PLATFORM
program_pid= taker_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$taker_pid" ] || kill "$taker_pid" 2>/dev/null || true
    # Gone before its prefix is: a new prefix may get the same inode, and with
    # it this server, were it still there.
    stop_wine
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log"):"; tail -n 20 "$log"; } >&2
    done
    [ -n "$shots" ] && import -window root "$shots/windows-failure.png" 2>/dev/null
    xwininfo -root -tree | grep -v ' 1x1+' >&2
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
wine_launcher=(fast_wine)

read -r screen_w screen_h <<<"$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')"

make_wine_prefix --cjk-fonts --marlett --desktop tolumar "${screen_w}x${screen_h}" || fail "no Wine prefix"
# Wine's desktop closes a moment after its last program ends, and a program
# started in that moment finds no desktop; a cmd waiting on a pipe keeps it up.
mkfifo "$work"/keep
exec 7<>"$work"/keep
fast_wine wine cmd /c pause <"$work"/keep >"$work"/keeper.log 2>&1 &
# xdotool's search may hang on a window going away under it; it finds nothing
# with status 1.
search() { timeout 5 xdotool search "$@"; }
desktop=
find_desktop() { desktop=$(search --onlyvisible --name '^tolumar - Wine desktop$' | head -n1); [ -n "$desktop" ]; }
wait_for 60 find_desktop || fail "Wine's desktop did not show"
pass "Wine prefix made, its desktop shown"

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

# The application manifest, in the installed program itself: Windows 10 and 11,
# per-monitor DPI awareness v2, the themed common controls.
manifest=$(x86_64-w64-mingw32-windres -J coff -i "$installed/tolumar.exe" -O rc 2>/dev/null \
    | sed -n '/^1 24 /,/^END/p')
for part in '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '>PerMonitorV2<' 'Microsoft.Windows.Common-Controls'; do
    grep -qF "$part" <<<"$manifest" || fail "tolumar.exe's manifest lacks $part"
done
pass "tolumar.exe carries its manifest"

# A picture in two colours, a JPEG at the root of drive C:.
convert -size 640x480 xc:'#e07020' -fill '#20a0e0' -draw 'rectangle 320,0 640,480' \
    "$WINEPREFIX"/drive_c/rest.jpg

# The screen, or a part of it (WxH+X+Y), as an image file.
snap() { import -window root ${2:+-crop "$2" +repage} "$1"; }
# The colour at one point of an image, as #RRGGBB.
pixel_of() { convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n1; }
# True when #rrggbb colour $1 is within 40 of $2 in every channel.
near() {
    local a=$1 b=$2 i
    for i in 1 3 5; do
        local d=$(( 16#${a:i:2} - 16#${b:i:2} ))
        [ ${d#-} -le 40 ] || return 1
    done
}
geometry() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
# On the screen: xdotool counts a child window's offset in its parent twice.
position() { xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }'; }
program_windows() {
    local w
    for w in $(search --onlyvisible --class tolumar.exe 2>/dev/null); do
        [ "$(geometry "$w")" != 1x1 ] && echo "$w"
    done
}

# The exit status as Windows sees it, which cmd waits for and writes down. The
# wine process's own status is not it: Wine kills a process whose threads have
# all ended but whose Unix side is slow to follow, as on a loaded machine, and
# it then ends with SIGKILL after the program exited with 0.
exit_status=$WINEPREFIX/drive_c/exit-status.txt
printf '@"%%LOCALAPPDATA%%\\Programs\\Tolumar\\tolumar.exe"\r\n@echo status %%errorlevel%% > C:\\exit-status.txt\r\n' \
    >"$WINEPREFIX"/drive_c/tolumar.bat
WINEDEBUG=err+all,fixme-all fast_wine wine cmd /c 'C:\tolumar.bat' </dev/null >"$work"/program.log 2>&1 &
program_pid=$!

[ "$(position "$desktop")" = "0 0" ] && [ "$(geometry "$desktop")" = "${screen_w}x${screen_h}" ] \
    || fail "Wine's desktop is $(geometry "$desktop") at $(position "$desktop"), not the whole screen"

settings=
find_settings() { settings=$(search --onlyvisible --name '^Tolumar$' | head -n1); [ -n "$settings" ]; }
wait_for 60 find_settings || fail "no settings window titled Tolumar"
# Wine draws the frame inside the window: equal borders, the title bar above,
# and 420x260 inside them.
client_x= client_y= frame=
client_420x260() {
    local ww wh wx wy border title above inside bottom
    IFS=x read -r ww wh < <(geometry "$settings")
    read -r wx wy < <(position "$settings")
    frame="${ww}x$wh at $wx,$wy"
    border=$(( (ww - 420) / 2 ))
    [ $((ww - 420)) -eq $((2 * border)) ] && [ "$border" -ge 1 ] && [ "$border" -le 10 ] || return 1
    client_x=$((wx + border)) client_y=$((wy + wh - border - 260))
    # The title bar's colour runs down to the client area's top and stops there.
    snap "$work"/settings.png "${ww}x${wh}+$wx+$wy"
    title=$(pixel_of "$work"/settings.png $((ww / 2)) $((border + 2)))
    above=$(pixel_of "$work"/settings.png $((ww / 2)) $((client_y - wy - 2)))
    inside=$(pixel_of "$work"/settings.png $((ww / 2)) $((client_y - wy + 1)))
    bottom=$(pixel_of "$work"/settings.png $((ww / 2)) $((client_y - wy + 258)))
    frame+=", title bar $title down to $above, client area $inside to $bottom"
    [ "$above" = "$title" ] && [ "$title" != "$inside" ] && [ "$bottom" = "$inside" ]
}
wait_for 30 client_420x260 || fail "the settings window is not 420x260 inside Wine's frame: $frame"
pass "settings window titled Tolumar, 420x260"

# The program's icon, not Windows' generic one, at the left of the title bar:
# its blue, which nothing else there has, around a white disc.
title_icon() {
    local ww wh wx wy
    IFS=x read -r ww wh < <(geometry "$settings")
    read -r wx wy < <(position "$settings")
    snap "$work"/title-icon.png "24x$((client_y - wy))+$wx+$wy"
    convert "$work"/title-icon.png -depth 8 txt:- | grep -c '#2277CC'
}
blue=$(title_icon)
[ "$blue" -ge 40 ] || fail "the title bar shows no icon of the program's ($blue pixels of its blue)"
pass "the settings window carries the program's icon"

# Chinese glyphs, not boxes: the labels' column, cut into glyphs at the empty
# pixel columns of each text line; boxes for missing glyphs would all be alike.
glyph_shapes() {
    convert "$work"/labels.png -colorspace gray -threshold 60% -compress none pbm:- | awk '
        BEGIN { top = -1 }
        NR == 1 { next }                       # P1
        NR == 2 { w = $1; next }
        { for (i = 1; i <= NF; i++) bits = bits $i }
        END {
            h = length(bits) / w
            # Text lines: runs of rows that hold ink (1 is black).
            for (y = 0; y <= h; y++) {
                ink = y < h && index(substr(bits, y * w + 1, w), "1") > 0
                if (ink && top < 0) top = y
                if (!ink && top >= 0) { line(top, y); top = -1 }
            }
            most = 0
            for (s in seen) { kinds++; if (seen[s] > most) most = seen[s] }
            print kinds + 0, most + 0
        }
        function line(from, to,   x, y, bit, col, shape, inked) {
            shape = ""
            for (x = 0; x <= w; x++) {
                col = ""
                inked = 0
                for (y = from; x < w && y < to; y++) {
                    bit = substr(bits, y * w + x + 1, 1)
                    col = col bit
                    if (bit == "1") inked = 1
                }
                if (inked) shape = shape col "|"
                else if (shape != "") { seen[shape]++; shape = "" }
            }
        }'
}
# The three labels: the left half of the form, above the buttons.
snap "$work"/labels.png "190x110+$((client_x + 15))+$((client_y + 12))"
read -r kinds most < <(glyph_shapes)
# 工作间隔(分钟): 休息时长(秒): 未选择图片(默认黑屏): twenty different characters.
[ "$kinds" -ge 15 ] && [ "$most" -le 4 ] \
    || fail "the labels' Chinese is not legible: $kinds glyph shapes, one of them $most times"
pass "the settings window's Chinese is legible ($kinds glyph shapes)"

# Installing or uninstalling over the running program: refused, and every file,
# the shortcut and the uninstall entry as they were.
installed_state() {
    (cd "$installed" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
    sha256sum "$shortcut"
    fast_wine wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r'
}
installed_state >"$work"/installed.before
unchanged() {
    installed_state >"$work"/installed.after
    diff "$work"/installed.before "$work"/installed.after >&2 || fail "$1 changed the installed program"
}
status=0
fast_wine wine "$installer" /S </dev/null >"$work"/reinstall.log 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the silent installer ended with 0 over the running program"
unchanged "the silent installer"
pass "the silent installer over the running program ends with $status and changes nothing"
# Waited for only when told to run where it is (_?=); else it runs on from a copy.
status=0
fast_wine wine "$installed/uninstall.exe" /S "_?=$(winepath -w "$installed" 2>/dev/null)" </dev/null \
    >"$work"/uninstall-running.log 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the silent uninstaller ended with 0 under the running program"
unchanged "the silent uninstaller"
fast_wine wine "$installed/uninstall.exe" /S </dev/null >>"$work"/uninstall-running.log 2>&1 \
    || fail "the uninstaller did not hand over to its copy"
copy_gone() { ! pgrep -f '~nsu' >/dev/null; }
wait_for 30 copy_gone || fail "the uninstaller's copy did not end"
unchanged "the uninstaller's copy"
pass "the silent uninstaller under the running program ends with $status and changes nothing"
# Interactively, one message in Chinese; cancelled, it ends the installer.
fast_wine wine "$installer" </dev/null >"$work"/reinstall-shown.log 2>&1 &
shown_installer=$!
message=
find_message() {
    local w
    message=
    for w in $(search --onlyvisible --class 'setup.exe' 2>/dev/null); do
        [ "$(geometry "$w")" != 1x1 ] || continue
        [ -z "$message" ] || return 1
        message=$w
    done
    [ -n "$message" ]
}
wait_for 60 find_message || fail "the installer over the running program shows no single message"
[ -n "$shots" ] && import -window "$message" "$shots"/windows-installer-running.png
xdotool key --clearmodifiers Escape
installer_gone() { ! kill -0 "$shown_installer" 2>/dev/null; }
wait_for 30 installer_gone || fail "the cancelled installer did not end"
unchanged "the cancelled installer"
pass "the installer over the running program asks once, and cancelled changes nothing"

# The tray: the icon at the right end of Wine's taskbar, the bottom 40 rows of
# the screen. The drawn icon is #2277cc with a white disc in the middle.
tray_icon=
find_tray_icon() {
    local strip_y=$((screen_h - 40)) box
    snap "$work"/tray.png "$((screen_w / 2))x40+$((screen_w / 2))+$strip_y"
    # The bounding box of the icon's blue: left, top, right, bottom.
    box=$(convert "$work"/tray.png -depth 8 txt:- | awk -F'[,: ]+' '
        /#2277CC/ { if (n++ == 0 || $1 < l) l = $1; if (n == 1 || $2 < t) t = $2
                    if ($1 > r) r = $1; if ($2 > b) b = $2 }
        END { if (n) print l, t, r, b }')
    [ -n "$box" ] || return 1
    local l t r b
    read -r l t r b <<<"$box"
    # Square, small, blue at the corners and white in the middle.
    [ $((r - l)) -eq $((b - t)) ] && [ $((r - l)) -ge 12 ] && [ $((r - l)) -le 40 ] || return 1
    [ "$(pixel_of "$work"/tray.png "$l" "$t")" = '#2277CC' ] \
        && [ "$(pixel_of "$work"/tray.png "$r" "$b")" = '#2277CC' ] \
        && [ "$(pixel_of "$work"/tray.png $(((l + r) / 2)) $(((t + b) / 2)))" = '#FFFFFF' ] || return 1
    tray_icon="$((screen_w / 2 + (l + r) / 2)) $((strip_y + (t + b) / 2))"
}
wait_for 30 find_tray_icon || fail "no tray icon in Wine's taskbar"
read -r icon_x icon_y <<<"$tray_icon"
pass "tray icon drawn in Wine's taskbar at $icon_x,$icon_y"
[ -n "$shots" ] && import -window "$settings" "$shots"/windows-settings.png

# What a field holds, read back through the clipboard Wine shares with X.
# (Selected by keys: Wine's edit field takes no Ctrl+A.)
field_text() { xdotool key --clearmodifiers End shift+Home ctrl+c; xclip -o -selection clipboard 2>/dev/null; }
# Types into the focused field until it holds the text; a key lost on the way
# is typed again, a field that never takes it fails.
type_field() {
    local text=$1 what=$2 _
    for _ in 1 2 3; do
        xdotool key --clearmodifiers End shift+Home
        xdotool type --delay 60 "$text"
        holds() { [ "$(field_text)" = "$text" ]; }
        wait_for 5 holds && return 0
    done
    fail "$what holds '$(field_text)', not '$text'"
}

# The user's way: click the title bar, where the focus goes back to the first
# spin box; type 1 minute, Tab, 40 seconds, Tab to the picture button and press it;
# pick the JPEG by typing its path.
xdotool mousemove $((client_x + 100)) $((client_y - 10)) click 1
type_field 1 "the work interval"
xdotool key --clearmodifiers Tab
type_field 40 "the rest length"
xdotool key --clearmodifiers Tab space
dialog=
find_dialog() { dialog=$(search --onlyvisible --name '^选择休息背景图片$' | tail -n1); [ -n "$dialog" ]; }
wait_for 30 find_dialog || fail "the picture button opened no file dialog"
type_field 'C:\rest.jpg' "the file dialog's name field"
xdotool key --clearmodifiers Return
dialog_gone() { search --onlyvisible --name '^选择休息背景图片$' >/dev/null; [ $? = 1 ]; }
wait_for 30 dialog_gone || fail "the file dialog did not close"
# Back in the settings window the picture button has the focus; the next is start.
xdotool key --clearmodifiers Tab space
started=$SECONDS
pass "set 1 minute, 40 seconds and the picture, and started"

# From now on a program takes the foreground every 20 ms, as Windows lets a
# program do that has the user's input; until the rest it gets what is typed.
cp "$probe" "$WINEPREFIX"/drive_c/windows_probe.exe
taker_keys=$WINEPREFIX/drive_c/taker-keys.txt
fast_wine wine 'C:\windows_probe.exe' take-foreground 'C:\taker-keys.txt' </dev/null >"$work"/taker.log 2>&1 &
taker_pid=$!
find_taker() { search --onlyvisible --name '^windows_probe$' >/dev/null; }
wait_for 30 find_taker || fail "the program taking the foreground did not show"
# The program itself, not the shell that started it.
stop_taker() { fast_wine wine taskkill /f /im windows_probe.exe >/dev/null 2>&1 || true; }
keys_taken() { tr -d '\r' <"$taker_keys" 2>/dev/null | awk '{ print $1 }'; }
foreground_taken() { tr -d '\r' <"$taker_keys" 2>/dev/null | awk '{ print $2 }'; }
took_three() { [ "$(keys_taken)" = 3 ]; }
has_foreground() { [ "$(foreground_taken)" -gt 0 ]; }
wait_for 30 has_foreground || fail "the program taking the foreground never had it"
xdotool type --delay 60 abc
wait_for 10 took_three || fail "the program taking the foreground got $(keys_taken) keys of 3 before the rest"
pass "a program taking the foreground gets the keys before the rest"

rest=
find_rest() {
    local w
    for w in $(program_windows); do
        [ "$(geometry "$w")" = "${screen_w}x${screen_h}" ] && { rest=$w; return 0; }
    done
    return 1
}
# A minute on Wine's clock; the deadline is generous for a loaded machine.
wait_for $((60 / rate + 60)) find_rest || fail "no full-screen rest screen"
pass "full-screen rest screen after $((SECONDS - started)) s (1 minute at x$rate)"
# The JPEG: its two colours side by side over the upper part; the countdown's
# black over the taskbar.
pictured() {
    snap "$work"/rest.png
    near "$(pixel_of "$work"/rest.png $((screen_w / 4)) $((screen_h / 3)))" '#e07020' \
        && near "$(pixel_of "$work"/rest.png $((screen_w * 3 / 4)) $((screen_h / 3)))" '#20a0e0' \
        && near "$(pixel_of "$work"/rest.png "$icon_x" "$icon_y")" '#000000'
}
wait_for 10 pictured || fail "the rest screen does not show the JPEG over the taskbar"
[ -n "$shots" ] && cp "$work"/rest.png "$shots"/windows-rest.png

# Out of the task bar and Alt+Tab, as Windows itself tells: the full-screen
# window is a tool window, the settings window is not.
styles=$(fast_wine wine 'C:\windows_probe.exe' styles tolumar.exe 2>/dev/null | tr -d '\r')
rest_styles=$(grep " ${screen_w}x${screen_h}+0+0" <<<"$styles" || true)
[ -n "$rest_styles" ] && ! grep -q '^appwindow' <<<"$rest_styles" \
    || fail "the rest is not a tool window, out of the task bar: $styles"
grep -q '^appwindow .* tolumar.exe Tolumar$' <<<"$styles" || fail "the settings window is not in the task bar: $styles"
pass "the rest is out of the task bar, the settings window in it"

# Typed while the other program keeps taking the foreground: none of it reaches
# that program. It types too, each time it has the foreground, as the user would
# into it: what xdotool types reaches the window Wine last gave the X focus,
# mostly the rest's.
ticks_before=$(foreground_taken)
touch "$taker_keys".type
for round in 1 2 3; do
    xdotool type --delay 40 defghijk
done
rm "$taker_keys".type
program_windows | grep -qx "$rest" || fail "the rest ended before the typing did; the test cannot tell"
[ "$(keys_taken)" = 3 ] || fail "the program taking the foreground got $(( $(keys_taken) - 3 )) keys typed during the rest"
pass "a program taking the foreground all along gets none of the keys typed during the rest (it had the foreground $(( $(foreground_taken) - ticks_before )) times meanwhile)"
stop_taker
taker_gone() { ! kill -0 "$taker_pid" 2>/dev/null; }
wait_for 30 taker_gone || fail "the program taking the foreground did not end"
taker_pid=

# A window another program opens during the rest, taking the foreground as it
# opens: the rest comes back above it, keeps the keyboard, and stays so. (Wine
# raises the window it gives the foreground to above every other, topmost or
# not, which Windows does not: the new window may show for a moment.)
rm -f "$taker_keys"
fast_wine wine 'C:\windows_probe.exe' take-foreground 'C:\taker-keys.txt' once </dev/null >"$work"/opened.log 2>&1 &
taker_pid=$!
opened() { [ "$(keys_taken)" = 0 ] && find_taker; }
wait_for 30 opened || fail "no window opened during the rest"
magenta_shown() {
    snap "$work"/taker.png 640x400+100+100
    convert "$work"/taker.png -format %c histogram:info:- | grep -qi '#FF00FF'
}
under_the_rest() { ! magenta_shown; }
wait_for 10 under_the_rest || fail "a window opened during the rest stays above it"
xdotool type --delay 40 defghijk
for _ in 1 2 3 4 5; do
    ! magenta_shown || { fast_wine wine 'C:\windows_probe.exe' styles '*' >&2; fail "a window opened during the rest came back above it"; }
done
program_windows | grep -qx "$rest" || fail "the rest ended before the window was judged; the test cannot tell"
[ "$(keys_taken)" = 0 ] || fail "a window opened during the rest got $(keys_taken) keys"
pass "a window opened during the rest goes under it and gets no key"
stop_taker
wait_for 30 taker_gone || fail "the window opened during the rest did not end"

# A window that asks to stay on top, shown during the rest without taking the
# foreground: the rest is asserted topmost again above it.
rm -f "$taker_keys"
fast_wine wine 'C:\windows_probe.exe' stay-on-top 'C:\taker-keys.txt' </dev/null >"$work"/on-top.log 2>&1 &
taker_pid=$!
wait_for 30 opened || fail "no window asking to stay on top opened during the rest"
wait_for 10 under_the_rest || fail "a window asking to stay on top stays above the rest"
for _ in 1 2 3 4 5; do
    ! magenta_shown || fail "a window asking to stay on top came back above the rest"
done
program_windows | grep -qx "$rest" || fail "the rest ended before the window was judged; the test cannot tell"
pass "a window asking to stay on top, opened during the rest, goes under it"
# The countdown below changes while the screen stays.
countdown() { import -window root -crop "${screen_w}x$((screen_h / 11))+0+$((screen_h - screen_h / 11))" +repage -depth 8 rgb:- | md5sum; }
first=$(countdown)
counting() { [ "$(countdown)" != "$first" ] && program_windows | grep -qx "$rest"; }
wait_for 20 counting || fail "the countdown does not change"
pass "the rest shows the JPEG over the taskbar and counts down"
rest_gone() { ! program_windows | grep -qx "$rest"; }
wait_for $((40 / rate + 30)) rest_gone || fail "the rest screen did not close"
pass "the rest screen closed"
stop_taker
wait_for 30 taker_gone || fail "the window opened during the rest did not end"

# The keyboard is the user's again once the rest is over: the rest's hook went with it.
rm -f "$taker_keys"
fast_wine wine 'C:\windows_probe.exe' take-foreground 'C:\taker-keys.txt' </dev/null >"$work"/taker-after.log 2>&1 &
taker_pid=$!
wait_for 30 has_foreground || fail "the program taking the foreground never had it after the rest"
xdotool type --delay 60 abc
wait_for 10 took_three || fail "after the rest the program taking the foreground got $(keys_taken) keys of 3"
pass "after the rest the keys reach the program that has the foreground"
stop_taker
wait_for 30 taker_gone || fail "the program taking the foreground did not end"
taker_pid=

# The tray menu's exit: a right click on the icon, then the lower of its two items.
menu=
find_menu() {
    local w
    for w in $(program_windows); do
        [ "$w" = "$settings" ] || { menu=$w; return 0; }
    done
    return 1
}
wait_for 10 find_tray_icon || fail "the tray icon is gone after the rest"
for _ in 1 2 3; do
    xdotool mousemove "$icon_x" "$icon_y" click 3
    wait_for 10 find_menu && break
done
[ -n "$menu" ] || fail "no tray menu"
IFS=x read -r menu_w menu_h < <(geometry "$menu")
read -r menu_x menu_y < <(position "$menu")
# Two items; the lower one is the exit, clicked once the menu highlights it
# (Qt's menu takes a few moves of the pointer before it follows it, and a click
# before that may go astray). The upper item, not highlighted, is the reference.
exit_x=$((menu_x + menu_w / 2)) exit_y=$((menu_y + menu_h * 3 / 4))
highlighted() {
    snap "$work"/menu.png "${menu_w}x${menu_h}+$menu_x+$menu_y"
    [ "$(pixel_of "$work"/menu.png 6 $((menu_h * 3 / 4)))" != "$(pixel_of "$work"/menu.png 6 $((menu_h / 4)))" ]
}
for step in $(seq 0 9); do
    xdotool mousemove $((exit_x - 20 + 4 * step)) $exit_y
    wait_for 1 highlighted && break
done
highlighted || fail "the tray menu does not follow the pointer"
if [ -n "$shots" ]; then
    import -window root -crop "360x$((menu_h + 60))+$((screen_w - 360))+$((screen_h - menu_h - 60))" +repage \
        "$shots"/windows-tray-menu.png
fi
xdotool click 1
program_gone() { [ -s "$exit_status" ]; }
wait_for 30 program_gone || fail "the program is still running after the tray's exit"
status=$(tr -d '\r' <"$exit_status" | awk '{ print $2 }')
[ "$status" = 0 ] || fail "the program ended with status $status"
cmd_gone() { ! kill -0 "$program_pid"; }
wait_for 30 cmd_gone || fail "cmd did not end after the program"
program_pid=
pass "the tray menu's exit ends the program with status 0"

fast_wine wine "$installed/uninstall.exe" /S </dev/null >"$work"/uninstall.log 2>&1 || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself, so wait for its work.
uninstalled() { [ ! -e "$installed" ] && [ ! -e "$shortcut" ]; }
wait_for 30 uninstalled || fail "the uninstaller left $(find "$installed" "$shortcut" 2>/dev/null | head -n3)"
! fast_wine wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall entry is still there"
left=$(find "$user_dir" -iname '*tolumar*' | head -n3)
[ -z "$left" ] || fail "left behind: $left"
pass "the uninstaller removed the files, the shortcut and the uninstall entry"
