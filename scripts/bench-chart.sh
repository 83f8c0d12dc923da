#!/usr/bin/env bash
# Draws the bench's headline ratios as a bar chart (SVG, with gnuplot): Tolumar's
# figure divided by the one it is measured against, one bar per screen size.
# Reads the first table scripts/bench.sh prints; rows it does not know (other
# screens' labels, other measures) are left out.
#
#   scripts/bench-chart.sh REPORT.txt OUT.svg
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: bench-chart.sh REPORT.txt OUT.svg" >&2; exit 2; }
command -v gnuplot >/dev/null || { echo "bench-chart.sh: gnuplot is missing (run scripts/setup.sh test)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A table row: screen, measure (several words), subject, median, min, "-", max, n.
# Out: one line per bar (position, ratio, screen's index, the two figures), the
# y tics and the screens, for gnuplot to read.
awk -v data="$work/bars" -v tics="$work/tics.gp" -v keys="$work/screens" '
    # Only the first table: the side-by-side ones after it have other columns.
    /^screen +measure +subject +median/ { table = 1; next }
    table && NF == 0 { exit }
    table && $1 ~ /^[0-9]+x[0-9]+$/ && NF >= 8 {
        measure = $2
        for (i = 3; i <= NF - 6; ++i) measure = measure " " $i
        median[$1 "|" measure "|" $(NF - 5)] = $(NF - 4)
        if (!($1 in seen)) { seen[$1] = 1; screens[++nscreens] = $1 }
        runs = $NF
    }
    function figure(v) { return sprintf(v >= 100 ? "%.0f" : "%.1f", v) }
    END {
        k = 0
        what[++k] = "idle minimised RSS MiB";            of[k] = "floor";     unit[k] = "MiB"
        label[k] = "memory while waiting, against the floor"
        what[++k] = "start-up ms";                       of[k] = "floor";     unit[k] = "ms"
        label[k] = "start-up, against the floor"
        what[++k] = "rest start ms, no picture";         of[k] = "bare";      unit[k] = "ms"
        label[k] = "rest start over black, against a bare window"
        what[++k] = "rest start ms, 6000x4000 JPEG";     of[k] = "reference"; unit[k] = "ms"
        label[k] = "rest start, 24 MP photo, against the plain decode"
        what[++k] = "peak RSS rise MiB, 6000x4000 JPEG"; of[k] = "reference"; unit[k] = "MiB"
        label[k] = "memory of a rest, 24 MP photo, against the plain decode"

        y = 0
        for (j = 1; j <= k; ++j) {
            first = y
            for (s = 1; s <= nscreens; ++s) {
                mine = median[screens[s] "|" what[j] "|tolumar"]
                theirs = median[screens[s] "|" what[j] "|" of[j]]
                if (mine == "" || theirs == "" || theirs + 0 == 0) continue
                printf "%d %.3f %d %s %s %s\n", y, mine / theirs, s - 1, figure(mine), figure(theirs), unit[j] > data
                if (mine / theirs > most) most = mine / theirs
                ++y
            }
            if (y > first) {
                tic = tic sprintf("%s\"%s\" %.1f", tic == "" ? "" : ", ", label[j], (first + y - 1) / 2)
                ++y  # a gap between groups
            }
        }
        # Up to the next quarter past the longest bar and the 1x line; the
        # figures go in the margin right of it.
        most = int((most > 1 ? most : 1) * 4 + 1.5) / 4
        printf "set ytics (%s)\nset yrange [%d:-1]\nset xrange [0:%.2f]\nset xtics 0, 0.25, %.2f\n", \
            tic, y - 1, most, most > tics
        printf "figures_at = %.2f\nruns = %d\n", most, runs > tics
        for (s = 1; s <= nscreens; ++s) print screens[s] > keys
    }' "$1"
[ -s "$work/bars" ] || { echo "bench-chart.sh: no figures to draw in $1" >&2; exit 1; }

screens=$(tr '\n' ' ' <"$work/screens")
gnuplot <<EOF
set terminal svg name "tolumar_bench" size 960,$((150 + 30 * $(wc -l <"$work/bars"))) dynamic font "sans,13" background "white"
set output "$2"
load "$work/tics.gp"
screens = "$screens"
set label 1 sprintf("Tolumar against what it is measured against: shorter is better (median of %d runs)", runs) \
    at screen 0.01, screen 0.96 left font "sans,14"
set tmargin 3
set xlabel "Tolumar's figure ÷ the other's; in brackets, the two figures"
set xtics format "%g×" nomirror
set ytics nomirror scale 0
set grid xtics lc rgb "#dddddd"
set border 3
set key at screen 0.02, screen 0.03 left bottom horizontal
set style fill solid 0.85 border -1
set arrow from 1, graph 0 to 1, graph 1 nohead dt 2 lw 1.5 lc rgb "#444444" back
set lmargin 48
set rmargin 24
colour(i) = word("#3b7dd8 #e08a1e #5aa55a #b04fb0", i % 4 + 1)
plot for [i = 0:words(screens) - 1] "$work/bars" \
         using (\$3 == i ? \$2 / 2 : NaN):1:(\$2 / 2):(0.4) with boxxyerror lc rgb colour(i) title word(screens, i + 1)." screen", \
     "$work/bars" using (figures_at):1:(sprintf(" %.2f×  (%s / %s %s)", \$2, strcol(4), strcol(5), strcol(6))) \
         with labels left offset 1, 0 font "sans,11" notitle
EOF
