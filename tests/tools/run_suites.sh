#!/usr/bin/env bash
# Runs behaviour suites one after another in the one session they share, says
# how each ended, and fails if any failed.
#
#   tests/tools/run_suites.sh SUITE...
set -u
failed=()
for suite in "$@"; do
    name=$(basename "$suite")
    started=$SECONDS
    echo "run_suites.sh: $name in ${TOLUMAR_SESSION:-?}"
    "$suite"
    status=$?
    if [ "$status" -eq 0 ]; then
        echo "run_suites.sh: $name passed ($((SECONDS - started)) s)"
    else
        echo "run_suites.sh: $name FAILED with $status ($((SECONDS - started)) s)"
        failed+=("$name")
    fi
done
[ ${#failed[@]} -eq 0 ] || { echo "run_suites.sh: failed: ${failed[*]}"; exit 1; }
