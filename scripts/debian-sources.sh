#!/usr/bin/env bash
# Prints this machine's own Debian archive entries as one deb822 sources file,
# of the type asked for (deb, or deb-src for `apt-get source`): whatever mirror,
# proxy or local archive the machine uses, the project's apt calls use it too.
# Only entries for this release's suites are taken (bookworm, bookworm-updates,
# bookworm-security...), not other vendors' repositories.
#
#   scripts/debian-sources.sh [deb|deb-src] [SUITE]
#
# SUITE is the release (the machine's own by default). Fails, saying why, when
# the machine's apt configuration has no entry for it.
set -euo pipefail

type=${1:-deb}
case $type in deb|deb-src) ;; *) echo "usage: debian-sources.sh [deb|deb-src] [SUITE]" >&2; exit 2 ;; esac
suite=${2:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
[ -n "$suite" ] || { echo "debian-sources.sh: no release name in /etc/os-release; name the suite" >&2; exit 2; }

etc=$(apt-config shell d Dir::Etc/d | sed -n "s/^d='\(.*\)'$/\1/p")
etc=${etc:-/etc/apt/}
list=$(apt-config shell f Dir::Etc::SourceList/f | sed -n "s/^f='\(.*\)'$/\1/p")
parts=$(apt-config shell p Dir::Etc::SourceParts/d | sed -n "s/^p='\(.*\)'$/\1/p")
files=()
[ -f "${list:-${etc}sources.list}" ] && files+=("${list:-${etc}sources.list}")
for f in "${parts:-${etc}sources.list.d/}"*.list "${parts:-${etc}sources.list.d/}"*.sources; do
    [ -f "$f" ] && files+=("$f")
done

[ ${#files[@]} -gt 0 ] || {
    echo "debian-sources.sh: apt has no sources files (${list:-${etc}sources.list}, ${parts:-${etc}sources.list.d/}); add an entry for a Debian archive or mirror" >&2
    exit 1
}
# One stanza per entry, in deb822 form, of the requested type, keeping only the
# suites of this release.
awk -v type="$type" -v release="$suite" '
function ours(s) { return s == release || index(s, release "-") == 1 }
function emit(uris, suites, comps, signed, archs,    n, i, list, kept) {
    n = split(suites, list, /[ \t]+/); kept = ""
    for (i = 1; i <= n; i++) if (list[i] != "" && ours(list[i])) kept = kept (kept == "" ? "" : " ") list[i]
    if (kept == "" || uris == "") return
    printf "Types: %s\nURIs: %s\nSuites: %s\nComponents: %s\n", type, uris, kept, comps
    if (signed != "") printf "Signed-By: %s\n", signed
    if (archs != "") printf "Architectures: %s\n", archs
    printf "\n"; found = 1
}
function flush() {
    if (in_stanza && index(" " f["types"] " ", " deb ") && tolower(f["enabled"]) != "no")
        emit(f["uris"], f["suites"], f["components"], f["signed-by"], f["architectures"])
    delete f; in_stanza = 0
}
FNR == 1 { flush() }
FILENAME ~ /\.sources$/ {
    if ($0 ~ /^[ \t]*#/) next
    if ($0 ~ /^[ \t]*$/) { flush(); next }
    # (A continued field, the inline key of a Signed-By, is not carried over.)
    if ($0 ~ /^[ \t]/) next
    key = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
    gsub(/^[ \t]+|[ \t]+$/, "", value); f[key] = value; in_stanza = 1
    next
}
{
    sub(/#.*/, ""); if ($1 != "deb") next
    signed = ""; archs = ""; i = 2
    if ($2 ~ /^\[/) {
        line = $0; sub(/^[^[]*\[/, "", line); opts = substr(line, 1, index(line, "]") - 1)
        n = split(opts, o, /[ \t]+/)
        for (j = 1; j <= n; j++) {
            if (o[j] ~ /^signed-by=/) signed = substr(o[j], 11)
            if (o[j] ~ /^arch=/) { archs = substr(o[j], 6); gsub(/,/, " ", archs) }
        }
        for (i = 2; i <= NF && $i !~ /\]$/; i++) ; i++
    }
    comps = ""; for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
    emit($i, $(i + 1), comps, signed, archs)
}
END { flush(); if (!found) exit 1 }
' "${files[@]}" || {
    echo "debian-sources.sh: the apt configuration (${files[*]}) has no deb entry for $suite; add one for a Debian archive or mirror" >&2
    exit 1
}
