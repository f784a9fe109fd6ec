#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark program, printing one table each.
# Usage: Benchmarks/run.sh [benchmark-filter-regex]
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
cmake --preset release -DTESSEL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release
filter=${1:-.}
status=0
for bench in build/release/benchmarks/*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_filter="$filter" --benchmark_counters_tabular=true || status=1
  echo
done
exit $status
