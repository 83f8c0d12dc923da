# Sourced: the Wine prefix the Windows build's tests and bench run in, made in
# this one place (scripts/test-windows.sh, scripts/bench-windows.sh,
# tests/tools/windows_installed.sh) and read by scripts/wine-run.sh.
#
#   wine_env DIR              exports WINEPREFIX=DIR and Wine's settings
#   make_wine_prefix [--cjk-fonts] [--marlett] [--desktop NAME WxH] [--keep-desktop]
#                             a new prefix at WINEPREFIX, its server running
#   stop_wine                 ends the prefix's server and what it runs
#
# Every Wine command goes through wine_launcher, when set (libfaketime's fast
# clock, say): the server it starts keeps that clock for all its programs.
# wineboot's output goes to wineboot.log beside the prefix.

wine_env() {
    export WINEPREFIX=$1
    export WINEDEBUG=${WINEDEBUG:--all}
    # No Mono or Gecko: their installers would ask on the first run of a prefix.
    export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
    export WINEARCH=win64
    # Wine maps non-ASCII file names only under a UTF-8 Unix locale, whatever the
    # caller's is; C.UTF-8 is there in every Debian.
    export LC_ALL=C.UTF-8
}

stop_wine() { wineserver -k 2>/dev/null && wineserver -w 2>/dev/null || true; }

wine_reg_add() { "${wine_launcher[@]}" wine reg add "$@" /f >/dev/null 2>&1; }

make_wine_prefix() {
    local fonts=0 marlett=0 desktop= size= keep=0 family file
    while [ $# -gt 0 ]; do
        case "$1" in
            --cjk-fonts) fonts=1 ;;
            --marlett) marlett=1 ;;
            --desktop) desktop=$2 size=$3; shift 2 ;;
            --keep-desktop) keep=1 ;;
            *) echo "make_wine_prefix: unknown option $1" >&2; return 2 ;;
        esac
        shift
    done
    # Gone before its prefix is: a new prefix may get the same inode, and with
    # it this server, were it still there.
    stop_wine
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # The server and its services start here, not with a test's first program:
    # started by CTest's first test they would hold its pipes.
    "${wine_launcher[@]}" wineserver -p </dev/null >/dev/null 2>&1
    "${wine_launcher[@]}" wineboot -i </dev/null >"$(dirname "$WINEPREFIX")/wineboot.log" 2>&1
    [ $keep = 0 ] || keep_wine_desktop
    [ $fonts = 1 ] || [ $marlett = 1 ] || [ -n "$desktop" ] || return 0
    if [ $fonts = 1 ]; then
        # Chinese texts need a CJK font where Windows would have its own.
        for family in "SimSun" "NSimSun" "Microsoft YaHei" "Microsoft YaHei UI" "SimHei" "MS Shell Dlg" "MS Shell Dlg 2"; do
            wine_reg_add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /d "WenQuanYi Micro Hei"
        done
    fi
    if [ $marlett = 1 ]; then
        # Debian's Wine does not find its own fonts; the title bar's buttons are Marlett glyphs.
        file=$(find /usr/share/wine -name marlett.ttf | head -n1)
        [ -n "$file" ] || { echo "make_wine_prefix: Wine's fonts are missing (fonts-wine)" >&2; return 1; }
        ln -s "$file" "$WINEPREFIX"/drive_c/windows/Fonts/marlett.ttf
    fi
    if [ -n "$desktop" ]; then
        # Wine's desktop, with its taskbar and the tray in it.
        wine_reg_add 'HKCU\Software\Wine\Explorer' /v Desktop /d "$desktop"
        wine_reg_add 'HKCU\Software\Wine\Explorer\Desktops' /v "$desktop" /d "$size"
        wine_reg_add "HKCU\\Software\\Wine\\Explorer\\Desktops\\$desktop" /v EnableShell /t REG_DWORD /d 1
    fi
    # What wineboot set up was for the settings before these; the next server's
    # services start with them, on the caller's display, with its first program.
    stop_wine
    "${wine_launcher[@]}" wineserver -p </dev/null >/dev/null 2>&1
}

# Wine's desktop process ends a moment after the last program, and each program
# started after that waits some fifteen seconds for a new one: a cmd waiting on
# a pipe it holds itself keeps the desktop up until stop_wine.
keep_wine_desktop() {
    local pipe
    pipe=$(dirname "$WINEPREFIX")/wine-keeper
    rm -f "$pipe"
    mkfifo "$pipe"
    "${wine_launcher[@]}" wine cmd /c pause <>"$pipe" >/dev/null 2>&1 &
}
