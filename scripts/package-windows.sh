#!/usr/bin/env bash
# Makes what a Windows user downloads from a Windows build: the portable zip
# tolumar-<version>-win64.zip and the installer tolumar-<version>-win64-setup.exe,
# both in the build directory. The version is project()'s.
#
#   scripts/package-windows.sh BUILD-DIR QT-FOR-WINDOWS-DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: package-windows.sh BUILD-DIR QT-FOR-WINDOWS-DIR" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
qt=$2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build"/CMakeCache.txt)
[ -n "$version" ] || { echo "package-windows.sh: no project version in $build" >&2; exit 1; }
name=tolumar-$version-win64
mingw_dlls=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix/{libgcc_s_seh-1,libstdc++-6}.dll
            /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)

stage=$build/package/$name
rm -rf "$build"/package
mkdir -p "$stage"/{platforms,imageformats,styles}
cp "$build"/tolumar.exe "$qt"/bin/Qt6{Core,Gui,Widgets}.dll "${mingw_dlls[@]}" "$stage"/
cp "$qt"/plugins/platforms/qwindows.dll "$stage"/platforms/
cp "$qt"/plugins/imageformats/qjpeg.dll "$stage"/imageformats/
cp "$qt"/plugins/styles/qwindowsvistastyle.dll "$stage"/styles/
find "$stage" -name '*.[de][lx][le]' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# Everything must load from the folder itself or from Windows.
system_dlls='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|imm32|winmm|ws2_32|shlwapi|uxtheme|dwmapi|d3d9|d3d11|d3d12|dxgi|dxguid|d2d1|dwrite|version|netapi32|userenv|wtsapi32|setupapi|authz|mpr|shcore|msvcrt|uiautomationcore|api-ms-win-.*)\.dll$'
for binary in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
    while read -r dll; do
        [ -f "$stage/$dll" ] || grep -qiE "$system_dlls" <<<"$dll" \
            || { echo "package-windows.sh: $(basename "$binary") needs $dll, which is not packaged" >&2; exit 1; }
    done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done

rm -f "$build/$name.zip" "$build/$name-setup.exe"
(cd "$build"/package && zip -q -9 -r -X "$build/$name.zip" "$name")

(cd "$stage" && find . -type f | sed 's|^\./||; s|/|\\|g; s|.*|    Delete "$INSTDIR\\&"|'
 find . -mindepth 1 -type d | LC_ALL=C sort -r | sed 's|^\./||; s|/|\\|g; s|.*|    RMDir "$INSTDIR\\&"|') \
    > "$build"/package/uninstall-files.nsh
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$build"/package/uninstall-files.nsh \
    -DICON="$build"/data/tolumar.ico -DOUTFILE="$build/$name-setup.exe" "$repo"/data/tolumar.nsi

for package in "$build/$name.zip" "$build/$name-setup.exe"; do
    echo "$(basename "$package"): $(( $(stat -c %s "$package") / 1024 )) KiB"
done
