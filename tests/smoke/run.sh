#!/usr/bin/env bash
# Smoke test of the real window under Xvfb (needs build/korvane and build/korvane-probe);
# arguments go to node --test (--test-name-pattern=… runs some of the tests).
set -euo pipefail
cd "$(dirname "$0")"
# The programs under test keep their state (rollback copies of saves) in a folder of the run's own,
# never in the real home.
if [ -z "${XDG_STATE_HOME:-}" ]; then
  XDG_STATE_HOME=$(mktemp -d "${TMPDIR:-/tmp}/korvane-state-XXXXXX")
  export XDG_STATE_HOME
  trap 'rm -rf "$XDG_STATE_HOME"' EXIT
fi
node --test --test-concurrency=1 "$@" smoke.test.mjs
