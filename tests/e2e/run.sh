#!/usr/bin/env bash
# Page tests in Debian's Chromium against the real back end (needs ui/dist and build/korvane-invoke).
set -euo pipefail
cd "$(dirname "$0")"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error
exec node --test --test-concurrency=1 tests/
