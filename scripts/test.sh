#!/usr/bin/env bash
# Installs what is missing, builds Tamsel and its tests with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs every test; then builds the fuzz
# targets with clang and replays every seed and regression input through
# them. Exits non-zero on any failure.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh" --test
build="$top/build/test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMSEL_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DTAMSEL_TESTS=ON -DTAMSEL_BENCH=ON >/dev/null
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$top/tests/lsan.supp}"
status=0
(cd "$build" && ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@") || status=$?
"$top/scripts/fuzz.sh" --replay || status=1
exit "$status"
