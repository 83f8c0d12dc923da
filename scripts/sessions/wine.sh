# The Windows build under Wine on openbox, its windows X windows as any
# program's (no Wine desktop: scripts/sessions/no-wm.sh has that). No tray:
# Wine docks its icons into one as XEmbed only.
#
# The command finds the Windows build's tolumar.exe in TOLUMAR_WINDOWS_EXE and
# its windows_probe.exe in TOLUMAR_WINDOWS_PROBE; without them the session is
# skipped (77). TOLUMAR_WINE_PREFIXES/template is the session's Wine prefix,
# made here once with no server left running: tests/tools/wine_program.sh
# starts one per clock rate.
. "$here/sessions/openbox.sh"
. "$here/wine-prefix.sh"
tools+=(wine wineserver wineboot faketime flock)
# wineboot makes a prefix in 5 s on an idle machine.
wait_seconds=60

session_options() {
    [ "${tray:-0}" = 0 ] || { say "wine has no tray"; return 1; }
    [ -f "${TOLUMAR_WINDOWS_EXE:-}" ] && [ -f "${TOLUMAR_WINDOWS_PROBE:-}" ] || {
        say "no Windows build (TOLUMAR_WINDOWS_EXE=${TOLUMAR_WINDOWS_EXE:-}): scripts/test-windows.sh makes it"
        exit 77
    }
}

eval "x11_$(declare -f session_start)"
session_start() {
    x11_session_start || return 1
    export TOLUMAR_WINE_PREFIXES=$work/wine
    rm -rf "$TOLUMAR_WINE_PREFIXES"
    mkdir "$TOLUMAR_WINE_PREFIXES"
    (
        wine_env "$TOLUMAR_WINE_PREFIXES/template"
        make_wine_prefix --cjk-fonts && stop_wine
    ) || { echo "no Wine prefix"; return 1; }
}

session_stop() {
    local prefix
    for prefix in "$work"/wine/x*/; do
        [ -d "$prefix" ] && (wine_env "${prefix%/}" && stop_wine)
    done
}
