#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a short, bounded time.
#   tests/fuzz/run.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-${KORVANE_FUZZ_SECONDS:-15}}"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: fuzz targets skipped"
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF -DKORVANE_SHELL=OFF \
  "-DKORVANE_WERROR=${KORVANE_WERROR:-OFF}" >/dev/null
ninja -C build-fuzz
for target in build-fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  if [ -x "build-fuzz/fuzz/${name}_seeds" ]; then "build-fuzz/fuzz/${name}_seeds" "$corpus"; fi
  echo "fuzzing $name for ${seconds}s"
  "$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=0 2>"build-fuzz/$name.log" || { tail -n 60 "build-fuzz/$name.log"; exit 1; }
done
