#!/usr/bin/env bash
# Runs the suite as test.sh does, with a busy loop on every core beside it, several times in a row:
# a test that waits a fixed time for another process or thread instead of for the state it needs
# fails here long before it fails on someone's loaded machine.
#
# Usage: tools/run-under-load.sh [--runs N] [--no-build] [CTEST ARGUMENTS...]
#   --runs N     how many runs in a row (3); stops at the first red one
#   --no-build   runs what is built instead of building the development configuration first
#   the rest goes to both ctest calls, e.g. -R 'LilyPondPreview' to run a part of the suite
# The exit status is 0 only when every run was green; the time of each run is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
build=1
ctestArguments=()
while [ $# -gt 0 ]; do
  case "$1" in
  --runs)
    runs=$2
    shift 2
    ;;
  --no-build)
    build=0
    shift
    ;;
  *)
    ctestArguments+=("$1")
    shift
    ;;
  esac
done

jobs=$(nproc)
if [ "$build" = 1 ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j "$jobs"
fi

export JACK_DEFAULT_SERVER=tessel-load-$$
export JACK_NO_START_SERVER=1
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/tessel-load.XXXXXXXX")
export TMPDIR
chmod 0711 "$TMPDIR"

loops=()
stopLoops() {
  if [ ${#loops[@]} -gt 0 ]; then
    kill "${loops[@]}" 2>/dev/null || true
    wait "${loops[@]}" 2>/dev/null || true
    loops=()
  fi
}
finish() {
  stopLoops
  chmod -R u+rwX "$TMPDIR" 2>/dev/null
  rm -rf "$TMPDIR"
}
trap finish EXIT
# Ctrl-C or a kill ends the run, and the loops with it (the EXIT trap runs on the way out).
trap 'exit 130' INT
trap 'exit 143' TERM

# Each loop also ends by itself once this script is gone, even when it was killed outright.
parent=$$
for _ in $(seq "$jobs"); do
  (while kill -0 "$parent" 2>/dev/null; do for ((i = 0; i < 200000; i++)); do :; done; done) &
  loops+=($!)
done
echo "run-under-load.sh: ${#loops[@]} busy loops beside ctest -j $jobs"

status=0
for run in $(seq "$runs"); do
  start=$(date +%s)
  result=0
  # As test.sh: a JACK registry that only killed servers' stale slots can fill is dropped first.
  if ! pgrep -x jackd >/dev/null 2>&1; then
    rm -f /dev/shm/jack-shm-registry 2>/dev/null || true
  fi
  # The same two passes as test.sh: the rest, then the realtime suites with their one retry.
  ctest --test-dir build/dev --output-on-failure -j "$jobs" --timeout 600 -LE realtime "${ctestArguments[@]}" ||
    result=$?
  ctest --test-dir build/dev --output-on-failure -j "$jobs" --timeout 600 -L realtime --repeat until-pass:2 \
    "${ctestArguments[@]}" || result=$?
  end=$(date +%s)
  if [ "$result" = 0 ]; then
    echo "run-under-load.sh: run $run of $runs green in $((end - start)) s"
  else
    echo "run-under-load.sh: run $run of $runs red in $((end - start)) s"
    status=$result
    break
  fi
done
exit $status
