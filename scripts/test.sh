#!/usr/bin/env bash
# Builds and runs every test, then the same suite built with AddressSanitizer
# and UndefinedBehaviorSanitizer (LeakSanitizer on).
set -euo pipefail
cd "$(dirname "$0")/.."

export QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="quillon.trace=false"

scripts/setup.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300

scripts/setup.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON -DQUILLON_BUILD_BENCH=OFF
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 600
