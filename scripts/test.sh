#!/usr/bin/env bash
# Installs what is missing, checks the format of the C++ sources and of the page, builds, and runs every test: the C++
# unit tests (also under ASan and UBSan, and under TSan), the fuzz targets for a short time, the page's lint and unit
# tests, the page tests in Chromium, the smoke test of the real window under Xvfb (a soak of three rounds among it), and
# a soak of two rounds of the window built with ASan and UBSan, leak checking on.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
jobs=$(nproc)
# Warnings fail the build where KORVANE_WERROR=ON is set (CI sets it).
werror="-DKORVANE_WERROR=${KORVANE_WERROR:-OFF}"

step() { echo; echo "=== $*"; }

step "format of the C++ sources"
scripts/format.sh --check
if [ -f ui/package.json ]; then step "format of the page"; (cd ui && npm run --silent format:check); fi

step "build"
scripts/build.sh build -DKORVANE_TESTS=ON "$werror"

step "unit tests"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

step "unit tests under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_SHELL=ON "$werror" >/dev/null
ninja -C build-asan korvane_tests korvane-invoke korvane-probe
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900

step "unit tests under TSan"
# The worker pool, the job registries and the parallel loops, checked for data races. Optimised, or
# the instrumented analysis takes many times as long.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TSAN=ON -DKORVANE_SHELL=OFF "$werror" >/dev/null
ninja -C build-tsan korvane_tests korvane-invoke
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900

if [ -x tests/fuzz/run.sh ]; then step "fuzz targets"; tests/fuzz/run.sh; fi
if [ -f ui/package.json ]; then step "page lint"; (cd ui && npm run --silent lint); fi
if [ -f ui/package.json ]; then step "page unit tests"; (cd ui && npm run --silent test); fi
if [ -x tests/e2e/run.sh ]; then step "page tests in Chromium"; tests/e2e/run.sh; fi
if [ -x tests/smoke/run.sh ]; then
  step "smoke test of the window"; tests/smoke/run.sh
  step "soak of the window under ASan + UBSan"
  # Full stacks for the leak report, which the test reads for leaks of the program's own.
  ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/smoke/ubsan.supp" \
    KORVANE_SOAK_ROUNDS=2 KORVANE_PROBE="$PWD/build-asan/korvane-probe" tests/smoke/run.sh --test-name-pattern='lasts through rounds'
fi
echo
echo "All tests passed."
