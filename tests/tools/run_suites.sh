#!/usr/bin/env bash
# Runs behaviour suites one after another in the one session they share, says
# how each ended, and fails if any failed. TOLUMAR_PROGRAM_PLATFORMS lists the
# platforms the program runs every suite on ("default" for its own choice),
# each in turn; TOLUMAR_PROGRAM_PLATFORM tells the suites which.
#
#   tests/tools/run_suites.sh SUITE...
set -u
failed=()
for platform in ${TOLUMAR_PROGRAM_PLATFORMS:-default}; do
    if [ "$platform" = default ]; then
        unset TOLUMAR_PROGRAM_PLATFORM
        on=
    else
        export TOLUMAR_PROGRAM_PLATFORM=$platform
        on=" with the program on $platform"
    fi
    for suite in "$@"; do
        name=$(basename "$suite")
        started=$SECONDS
        echo "run_suites.sh: $name in ${TOLUMAR_SESSION:-?}$on"
        "$suite"
        status=$?
        if [ "$status" -eq 0 ]; then
            echo "run_suites.sh: $name passed ($((SECONDS - started)) s)"
        else
            echo "run_suites.sh: $name FAILED with $status ($((SECONDS - started)) s)"
            failed+=("$name$on")
        fi
    done
done
[ ${#failed[@]} -eq 0 ] || { echo "run_suites.sh: failed: ${failed[*]}"; exit 1; }
