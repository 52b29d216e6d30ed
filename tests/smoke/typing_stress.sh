#!/usr/bin/env bash
# The 1X field typed into in four real windows at once, KORVANE_TYPING_ROUNDS rounds in each
# (default 20), every value the page stored checked against what was typed. Meant for a busy
# machine: ../shared/tools/busy tests/smoke/typing_stress.sh (needs build/korvane-probe).
set -euo pipefail
cd "$(dirname "$0")"
KORVANE_TYPING_ROUNDS="${KORVANE_TYPING_ROUNDS:-20}" \
  exec node --test --test-name-pattern='typed in four windows at once' smoke.test.mjs
