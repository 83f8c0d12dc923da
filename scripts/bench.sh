#!/usr/bin/env bash
# Builds in Release and measures Tolumar against a floor and a reference on a
# private X server with a window manager and a tray host, at 1920x1080 and at
# 3840x2160, then prints one table and the ratios and draws the headline ratios
# into docs/performance.svg. About five minutes.
#
#   scripts/bench.sh [--runs N]      (default 5; BENCH_IDLE_SECONDS=60)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
[ "${1:-}" = "--runs" ] && runs=$2

scripts/setup.sh test

[ -f build-bench/CMakeCache.txt ] \
    || cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOLUMAR_BENCH=ON -DBUILD_TESTING=OFF
cmake --build build-bench --parallel

driver=$PWD/build-bench/bench/bench_driver
out=$(mktemp -d)
scripts/xsession.sh --tray --screen 1920x1080 -- "$driver" measure 1920x1080 "$out/hd.tsv" --idle --runs "$runs"
scripts/xsession.sh --tray --screen 3840x2160 -- "$driver" measure 3840x2160 "$out/uhd.tsv" --runs "$runs"
status=0
QT_QPA_PLATFORM=offscreen "$driver" report "$out/hd.tsv" "$out/uhd.tsv" | tee build-bench/report.txt || status=$?
# Drawn whether or not every figure meets its mark; the status says that.
scripts/bench-chart.sh build-bench/report.txt docs/performance.svg
exit $status
