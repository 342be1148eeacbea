#!/usr/bin/env bash
# The libFuzzer targets of tests/fuzz (one per reader of untrusted bytes).
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
#       Builds the targets (build/fuzz, clang) and fuzzes one target or all of
#       them for SECONDS each (default 60). All targets run side by side, one
#       process each, FUZZ_JOBS at a time; a single target runs FUZZ_JOBS
#       processes on one corpus, going on after findings. New corpus
#       inputs go to build/fuzz/corpus/, findings (crash-*, timeout-*, oom-*,
#       leak-*) and logs to the folder printed at the end with the executions
#       per target; copy each finding to tests/fuzz/regressions/<target>/
#       with its fix.
#   scripts/fuzz.sh --replay
#       Builds the targets and runs every seed and regression input once
#       through every target (no new inputs). Exits non-zero when one fails.
#       Inputs listed in tests/fuzz/known-open.txt are left out.
#   scripts/fuzz.sh --seeds
#       Writes tests/fuzz/seeds/ again with the seed generator.
#   scripts/fuzz.sh --list
#       Names the targets.
#
# FUZZ_JOBS (default: the number of cores), FUZZ_RSS_MB (default 2048) and
# FUZZ_TIMEOUT (seconds one input may take, default 20) tune a run.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
fuzzdir="$top/tests/fuzz"
build="$top/build/fuzz"
jobs="${FUZZ_JOBS:-$(nproc)}"
rss="${FUZZ_RSS_MB:-2048}"
timeout="${FUZZ_TIMEOUT:-20}"

targets() {
  local f
  for f in "$fuzzdir"/fuzz_*.cpp; do
    f="${f##*/fuzz_}"
    echo "${f%.cpp}"
  done
}

buildtargets() {
  if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is missing (scripts/install-deps.sh --test installs it)" >&2
    exit 1
  fi
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAMSEL_FUZZ=ON >/dev/null
  cmake --build "$build" --target fuzz_all -j "$jobs"
}

# Every seed and regression input, less the known-open ones.
replayinputs() {
  local known="$fuzzdir/known-open.txt" f
  find "$fuzzdir/seeds" "$fuzzdir/regressions" -type f ! -name '.*' 2>/dev/null | sort | while read -r f; do
    if [[ -f "$known" ]] && grep -qxF "${f#"$fuzzdir"/}" <(sed 's/[[:space:]]*#.*//; /^$/d' "$known"); then
      continue
    fi
    echo "$f"
  done
}

replay() {
  buildtargets
  local logs="$build/replay" inputs failed=0 t
  rm -rf "$logs"
  mkdir -p "$logs"
  mapfile -t inputs < <(replayinputs)
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  for t in $(targets); do
    ( "$build/tests/fuzz/fuzz_$t" -timeout="$timeout" -rss_limit_mb="$rss" "${inputs[@]}" \
        >"$logs/$t.log" 2>&1 && touch "$logs/$t.ok" ) &
    while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
  done
  wait
  for t in $(targets); do
    if [[ ! -f "$logs/$t.ok" ]]; then
      failed=1
      echo "fuzz replay: fuzz_$t failed on $(grep -o 'Running: .*' "$logs/$t.log" | tail -1 | cut -c10-)" >&2
      tail -n 40 "$logs/$t.log" >&2
    fi
  done
  if (( failed )); then
    return 1
  fi
  echo "fuzz replay: ${#inputs[@]} inputs through $(targets | wc -l) targets, no failure"
}

fuzz() {
  local which="$1" seconds="$2" t
  local list
  if [[ "$which" == all ]]; then
    list=$(targets)
  else
    if ! targets | grep -xF "$which" >/dev/null; then
      echo "fuzz.sh: no target '$which' (scripts/fuzz.sh --list)" >&2
      exit 2
    fi
    list="$which"
  fi
  buildtargets
  local findings
  findings="$build/findings/$(date +%Y%m%d-%H%M%S)"
  mkdir -p "$findings"
  # All targets: one process each, which a finding ends (the table names it).
  # One target: FUZZ_JOBS processes in fork mode, which goes on after findings
  # (fork mode spends time on its jobs: about a fifth of the executions).
  local parallel=()
  [[ "$which" != all && "$jobs" -gt 1 ]] &&
    parallel=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  for t in $list; do
    local corpus="$build/corpus/$t" dirs=()
    mkdir -p "$corpus" "$findings/$t"
    [[ -d "$fuzzdir/seeds/$t" ]] && dirs+=("$fuzzdir/seeds/$t")
    [[ -d "$fuzzdir/regressions/$t" ]] && dirs+=("$fuzzdir/regressions/$t")
    ( cd "$findings/$t" &&
      "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss" \
        "${parallel[@]}" -artifact_prefix="$findings/$t/" "$corpus" "${dirs[@]}" >"$findings/$t.log" 2>&1 || true ) &
    if [[ "$which" == all ]]; then
      while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
    fi
  done
  wait
  echo "target	executions	findings"
  for t in $list; do
    local runs found
    # The last "#N" line of the log counts the executions of the run.
    runs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$findings/$t.log" | tail -n 1)
    found=$(find "$findings/$t" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
            -o -name 'leak-*' \) | wc -l)
    echo "$t	${runs:-0}	$found"
  done
  echo "findings and logs: $findings"
}

case "${1:-all}" in
  --replay) replay ;;
  --seeds)
    buildtargets
    rm -rf "$fuzzdir/seeds"
    "$build/tests/fuzz/makefuzzseeds" "$fuzzdir/seeds"
    echo "seeds written to $fuzzdir/seeds" ;;
  --list) targets ;;
  -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' ;;
  *) fuzz "${1:-all}" "${2:-60}" ;;
esac
