#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: Fuzz/run.sh [seconds-per-target] [target-name-regex]
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
seconds=${1:-60}
pattern=${2:-.}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSEL_BUILD_FUZZ=ON -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build/fuzz --target tessel_fuzzers
status=0
found=0
for fuzzer in build/fuzz/fuzzers/*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  [[ "$name" =~ $pattern ]] || continue
  found=1
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "Fuzz/corpus/$name" ] && seeds=("Fuzz/corpus/$name")
  echo "== $name (${seconds}s)"
  if ! "$fuzzer" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build/fuzz/$name-" -print_final_stats=1 2>"build/fuzz/$name.log"; then
    echo "   FINDING: see build/fuzz/$name.log"
    tail -n 40 "build/fuzz/$name.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "build/fuzz/$name.log" | tail -n 2 | sed 's/^/   /'
  fi
done
[ $found -eq 1 ] || echo "no fuzz targets matched"
exit $status
