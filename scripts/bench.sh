#!/usr/bin/env bash
# Builds in Release and measures Tolumar against a floor and a reference on a
# private X server with a window manager and a tray host, at 1920x1080 and at
# 3840x2160, then prints one table and the ratios and draws the headline ratios
# into docs/performance.svg. About six minutes.
#
# The rest start is also measured on two monitors side by side (one X screen of
# 3840x1080 split into two RandR monitors). With --windows the Windows build is
# measured too, under Wine on the same kind of X server, and its figures are
# printed next to the Linux build's. About ten minutes then.
#
#   scripts/bench.sh [--runs N] [--windows]   (default 5; BENCH_IDLE_SECONDS=60)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5 windows=0
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift ;;
        --windows) windows=1 ;;
        *) echo "usage: bench.sh [--runs N] [--windows]" >&2; exit 2 ;;
    esac
    shift
done

scripts/setup.sh test

[ -f build-bench/CMakeCache.txt ] || cmake --preset bench
cmake --build --preset bench --parallel

driver=$PWD/build-bench/bench/bench_driver
out=$(mktemp -d)
scripts/session.sh --session openbox --tray --screen 1920x1080 -- "$driver" measure 1920x1080 "$out/hd.tsv" --idle --runs "$runs"
scripts/session.sh --session openbox --tray --screen 3840x2160 -- "$driver" measure 3840x2160 "$out/uhd.tsv" --runs "$runs"
tables=("$out/hd.tsv" "$out/uhd.tsv")
scripts/session.sh --session openbox --tray --monitors 2 -- "$driver" measure 2x1920x1080 "$out/two.tsv" --runs "$runs"
tables+=("$out/two.tsv")
if [ $windows = 1 ]; then
    scripts/bench-windows.sh "$out/wine-hd.tsv" --runs "$runs"
    tables+=("$out/wine-hd.tsv")
fi
status=0
QT_QPA_PLATFORM=offscreen "$driver" report "${tables[@]}" | tee build-bench/report.txt || status=$?
# Drawn whether or not every figure meets its mark; the status says that.
scripts/bench-chart.sh build-bench/report.txt docs/performance.svg
exit $status
