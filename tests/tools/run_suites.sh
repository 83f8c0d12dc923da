#!/usr/bin/env bash
# Runs behaviour suites one after another in the one session they share, says
# how each ended, and fails if any failed. NAME=VALUE words before a suite set
# its environment alone, as env(1) does. TOLUMAR_PROGRAM_PLATFORMS lists the
# platforms the program runs a suite on ("default" for its own choice), each in
# turn; TOLUMAR_PROGRAM_PLATFORM tells the suite which.
#
#   tests/tools/run_suites.sh [NAME=VALUE...] SUITE...
set -u
failed=()
settings=()
for word in "$@"; do
    if [[ "$word" =~ ^[A-Z_][A-Z0-9_]*= ]]; then
        settings+=("$word")
        continue
    fi
    suite=$word
    name=$(basename "$suite")
    platforms=$(env ${settings[@]+"${settings[@]}"} sh -c 'echo "${TOLUMAR_PROGRAM_PLATFORMS:-default}"')
    for platform in $platforms; do
        if [ "$platform" = default ]; then
            on=
            run=(env -u TOLUMAR_PROGRAM_PLATFORM)
        else
            on=" with the program on $platform"
            run=(env TOLUMAR_PROGRAM_PLATFORM="$platform")
        fi
        started=$SECONDS
        echo "run_suites.sh: $name in ${TOLUMAR_SESSION:-?}$on${settings[*]+ (${settings[*]})}"
        "${run[@]}" ${settings[@]+"${settings[@]}"} "$suite"
        status=$?
        if [ "$status" -eq 0 ]; then
            echo "run_suites.sh: $name passed ($((SECONDS - started)) s)"
        else
            echo "run_suites.sh: $name FAILED with $status ($((SECONDS - started)) s)"
            failed+=("$name$on")
        fi
    done
    settings=()
done
[ ${#failed[@]} -eq 0 ] || { echo "run_suites.sh: failed: ${failed[*]}"; exit 1; }
