#!/usr/bin/env bash
# Fails when a C or C++ source differs from .clang-format; with --fix, formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
else
    mapfile -t sources < <(find src tests bench -name '*.cpp' -o -name '*.h' -o -name '*.c')
fi
if [ "${1:-}" = --fix ]; then
    clang-format -i "${sources[@]}"
else
    clang-format --dry-run --Werror "${sources[@]}"
fi
