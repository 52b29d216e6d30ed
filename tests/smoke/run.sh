#!/usr/bin/env bash
# Smoke test of the real window under Xvfb (needs build/korvane and build/korvane-probe);
# arguments go to node --test (--test-name-pattern=… runs some of the tests).
set -euo pipefail
cd "$(dirname "$0")"
exec node --test --test-concurrency=1 "$@" smoke.test.mjs
