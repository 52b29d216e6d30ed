#!/usr/bin/env bash
# Formats the C++ sources with clang-format (the style in .clang-format).
#   scripts/format.sh [--check]   (--check: changes nothing, fails on any file that is not formatted)
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests tools bench -name node_modules -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run -Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
