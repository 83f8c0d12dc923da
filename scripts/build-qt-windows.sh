#!/usr/bin/env bash
# Builds Qt for 64-bit Windows once, from Debian's own qt6-base source and with
# Debian's MinGW-w64, and prints where it is installed (the last line of the
# output). Its JPEG plug-in decodes with libjpeg-turbo and its SIMD code, built
# first from Debian's own libjpeg-turbo source and linked in statically. The
# install lives in a cache outside the checkout, keyed by both source versions,
# both sets of options and the toolchain file:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tolumar/qt-windows/<version>-<hash>/
# A stamp written last marks it complete; a complete cache is only read, so it
# may be mounted read-only. A build holds <version>-<hash>.lock beside it, so
# callers sharing the cache (a fresh root, say) build a key once. Set
# TOLUMAR_QT_JOBS to change the build's jobs (12).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$repo/cmake/mingw-w64-x86_64.cmake

# The host tools (moc, rcc, uic) come from Debian's Qt, which must be the very
# same version as the one built here.
"$repo"/scripts/setup.sh test >&2
debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_version=${debian_version%%+*}
# The libjpeg-turbo the machine's own Qt uses.
jpeg_version=$(dpkg-query -W -f='${source:Version}' libjpeg62-turbo)

# Release without debug information; only what the program ships and its tests
# use: Core, Gui, Widgets, Test, the windows, offscreen (with FreeType, which
# it draws text with on Windows) and minimal platforms, the vista style, JPEG
# besides PNG and BMP. The rest is left out to keep the one-time build short.
options=(
    -release -xplatform win32-g++
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-feature-vulkan
    -no-feature-sql -no-feature-network -no-feature-xml -no-feature-concurrent
    -no-feature-printsupport -no-feature-androiddeployqt
    -no-feature-gif -no-feature-ico -no-feature-movie
    -no-feature-imageformat_ppm -no-feature-imageformat_xbm
    -qt-zlib -qt-libpng -system-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype
    # A second windows platform plug-in, drawing through Direct2D, and the
    # DirectWrite font database, which Qt builds only along with it.
    -no-feature-direct2d -no-feature-directwrite3
    -no-feature-pdf -no-feature-textodfwriter
    -no-feature-textmarkdownreader -no-feature-textmarkdownwriter
    -no-feature-undocommand -no-feature-undoview
    -no-feature-sharedmemory -no-feature-systemsemaphore
    -no-feature-jalalicalendar -no-feature-islamiccivilcalendar -no-feature-hijricalendar
    -no-feature-graphicsview -no-feature-mdiarea -no-feature-columnview
    -no-feature-calendarwidget -no-feature-datetimeedit
    -no-feature-fontdialog -no-feature-fontcombobox -no-feature-colordialog
    -no-feature-wizard -no-feature-errormessage -no-feature-splashscreen
    -no-feature-lcdnumber -no-feature-dial -no-feature-toolbox
    -no-feature-keysequenceedit -no-feature-commandlinkbutton -no-feature-itemmodeltester
    # The dfsg source carries no wintab header.
    -no-feature-tabletevent
)
jpeg_options=(
    -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DREQUIRE_SIMD=ON
)
key=$qt_version-$({ printf '%s\n' "$debian_version" "${options[@]}" "$jpeg_version" "${jpeg_options[@]}"
                    cat "$toolchain"; } | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tolumar/qt-windows/$key
stamp=$cache/.complete

reuse() {
    echo "Qt $qt_version for Windows: reusing $cache" >&2
    echo "$cache"
    exit 0
}
[ -f "$stamp" ] && reuse

# One build of a key at a time, also from a fresh root that shares this cache:
# a second caller waits for the first and then reuses its build.
mkdir -p "${cache%/*}"
exec 9>>"$cache.lock"
if ! flock -n 9; then
    echo "Qt $qt_version for Windows: waiting for another build of $cache" >&2
    flock 9
fi
[ -f "$stamp" ] && reuse

jobs=${TOLUMAR_QT_JOBS:-12}
work=$(mktemp -d "${TMPDIR:-/tmp}/tolumar-qt-windows.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Whatever a build killed half-way left.
rm -rf "$cache"
mkdir -p "$cache"
started=$SECONDS
echo "Qt $qt_version for Windows: building into $cache with $jobs jobs (a few minutes)" >&2

# The source through apt, from deb-src entries made from the machine's own
# Debian entries, which only this call sees and which go away with the work
# tree; the system's apt sources stay as they are.
mkdir -p "$work"/apt/parts "$work"/apt/lists/partial "$work"/apt/cache/archives/partial
"$repo"/scripts/debian-sources.sh deb-src > "$work"/apt/parts/deb-src.sources
apt_options=(-q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work"/apt/parts
             -o Dir::State::Lists="$work"/apt/lists -o Dir::Cache="$work"/apt/cache
             -o APT::Sandbox::User=root)
(cd "$work" && apt-get "${apt_options[@]}" update >/dev/null \
    && apt-get "${apt_options[@]}" source --download-only "qt6-base=$debian_version" \
           "libjpeg-turbo=$jpeg_version" >/dev/null \
    && dpkg-source -x qt6-base_*.dsc source >/dev/null 2>&1 \
    && dpkg-source -x libjpeg-turbo_*.dsc jpeg-source >/dev/null 2>&1)
rm -rf "$work"/apt "$work"/*.tar.* "$work"/*.dsc
echo "Qt for Windows: sources unpacked ($((SECONDS - started)) s)" >&2

# REQUIRE_SIMD: without nasm the build fails instead of quietly leaving the SIMD out.
jpeg=$cache/libjpeg-turbo
cmake -S "$work"/jpeg-source -B "$work"/jpeg-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$jpeg" "${jpeg_options[@]}" > "$work"/jpeg.log 2>&1 \
    && cmake --build "$work"/jpeg-build --parallel "$jobs" >> "$work"/jpeg.log 2>&1 \
    && cmake --install "$work"/jpeg-build >> "$work"/jpeg.log 2>&1 \
    || { tail -40 "$work"/jpeg.log >&2; exit 1; }
echo "Qt for Windows: libjpeg-turbo $jpeg_version built ($((SECONDS - started)) s)" >&2

mkdir "$work"/build
(cd "$work"/build && "$work"/source/configure -prefix "$cache" "${options[@]}" -qt-host-path /usr -- \
    -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DJPEG_INCLUDE_DIR="$jpeg"/include -DJPEG_LIBRARY="$jpeg"/lib/libjpeg.a) > "$work"/configure.log 2>&1 \
    || { tail -40 "$work"/configure.log >&2; exit 1; }
echo "Qt for Windows: configured ($((SECONDS - started)) s)" >&2

# Ninja's [done/total] lines, shown every 5 percent.
cmake --build "$work"/build --parallel "$jobs" 2>&1 | tee "$work"/build.log \
    | awk -F'[][/]' '/^\[[0-9]+\/[0-9]+\]/ { p = int($2 * 100 / $3)
          if (p >= shown + 5) { shown = p; printf "Qt for Windows: %d%%\n", p > "/dev/stderr" } }' \
    || { grep -B2 -A20 -m1 'FAILED' "$work"/build.log >&2; exit 1; }
cmake --install "$work"/build > /dev/null
# Only libjpeg-turbo's SIMD dispatch reads this variable: the plug-in has it in.
grep -qa JSIMD_FORCENONE "$cache"/plugins/imageformats/qjpeg.dll \
    || { echo "Qt for Windows: qjpeg.dll is not built with libjpeg-turbo's SIMD" >&2; exit 1; }
echo "Qt $qt_version for Windows: built and installed in $((SECONDS - started)) s" >&2
# Last, and whole or not at all: only a finished install is ever taken.
date -u +%FT%TZ > "$stamp.part"
mv "$stamp.part" "$stamp"
echo "$cache"
