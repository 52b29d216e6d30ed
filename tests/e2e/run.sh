#!/usr/bin/env bash
# Page tests in Debian's Chromium against the real back end (needs ui/dist and build/korvane-invoke).
set -euo pipefail
cd "$(dirname "$0")"
# The programs under test keep their state (rollback copies of saves) in a folder of the run's own,
# never in the real home.
if [ -z "${XDG_STATE_HOME:-}" ]; then
  XDG_STATE_HOME=$(mktemp -d "${TMPDIR:-/tmp}/korvane-state-XXXXXX")
  export XDG_STATE_HOME
  trap 'rm -rf "$XDG_STATE_HOME"' EXIT
fi
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error
node --test --test-concurrency=1 tests/
