#!/usr/bin/env bash
# Builds the page (ui/dist) and the programs into build/: build/korvane, build/korvane-invoke.
#   scripts/build.sh [BUILD_DIR [CMAKE_OPTIONS...]]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
if [ -f ui/package.json ]; then
  (cd ui && npm run --silent build)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
ninja -C "$dir"
