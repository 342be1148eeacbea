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
failed="$build/Testing/Temporary/LastTestsFailed.log"
rm -f "$failed"
(cd "$build" && ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@") || status=$?
"$top/scripts/fuzz.sh" --replay || status=1
# A log read from its end shows the failed tests last: their names, and their
# output once more from a second run of only those (which fails the run all
# the same, whatever that run says).
if [[ "$status" != 0 && -s "$failed" ]]; then
  echo "Tests that failed:"
  cat "$failed"
  (cd "$build" && ctest --rerun-failed --output-on-failure) || true
  echo "Tests that failed (the first run):"
  cat "$failed"
fi
exit "$status"
