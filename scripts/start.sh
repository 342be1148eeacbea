#!/usr/bin/env bash
# Installs what is missing, builds an optimised Tamsel and starts it,
# passing on any arguments (a file to open, switches).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTAMSEL_TESTS=OFF -DTAMSEL_BENCH=OFF >/dev/null
cmake --build "$top/build/release" --target tamsel tamsel_help
exec "$top/build/release/tamsel" "$@"
