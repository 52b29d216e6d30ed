#!/usr/bin/env bash
# Installs what building and testing Korvane need on Debian 12: the apt packages that are
# missing, and the page's npm packages (npm ci). Safe to run again: it installs only what lacks.
#   scripts/setup.sh [--test | --bench]   (--bench: also the Python references of the benchmarks:
#   numpy, scipy and pandas)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsimdjson-dev libfftw3-dev libexpat1-dev
  libbrotli-dev libgtk-3-dev libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev libbenchmark-dev)
TEST_PACKAGES=(xvfb xauth x11-utils xdotool chromium imagemagick fonts-noto-core clang clang-format libclang-rt-14-dev
  python3-numpy poppler-utils acl strace)
BENCH_PACKAGES=(python3-numpy python3-scipy python3-pandas)

want=("${BUILD_PACKAGES[@]}")
if [ "${1:-}" = "--test" ]; then want+=("${TEST_PACKAGES[@]}"); fi
if [ "${1:-}" = "--bench" ]; then want+=("${BENCH_PACKAGES[@]}"); fi
command -v node >/dev/null 2>&1 || want+=(nodejs npm)

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's packages, installed exactly as locked.
for dir in ui tests/e2e; do
  if [ -f "$dir/package-lock.json" ]; then
    stamp="$dir/node_modules/.korvane-lock"
    if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
      cp "$dir/package-lock.json" "$stamp"
    fi
  fi
done
