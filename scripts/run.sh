#!/usr/bin/env bash
# Installs what is missing, builds, and starts Korvane (optionally with a .fft file).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DKORVANE_TESTS=OFF
exec build/korvane "$@"
