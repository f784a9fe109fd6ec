#!/usr/bin/env bash
# Builds the asan preset (AddressSanitizer and UndefinedBehaviorSanitizer, Debug) and runs the suite
# under it. The first report of either ends the test that made it, so a green run means none was made.
#
# Usage: tools/sanitize.sh [--no-build] [--targets "A B ..."] [CTEST ARGUMENTS...]
#   --no-build         runs what is built in build/asan
#   --targets "A B"    builds only these targets (the test binaries of a few suites, say) instead of
#                      everything
#   the rest goes to ctest, e.g. -R '^TesselCoreTests\.' to run one suite
# Not run here, by label:
#   realtime  the suites measure deadlines on a JACK server; a sanitized build is several times
#             slower than the real one, so they measure the instrumentation, not Tessel.
# Tests that measure returned heap or elapsed time skip themselves in a sanitized build and say why.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

build=1
targets=()
ctestArguments=()
while [ $# -gt 0 ]; do
  case "$1" in
  --no-build)
    build=0
    shift
    ;;
  --targets)
    read -r -a targets <<<"$2"
    shift 2
    ;;
  *)
    ctestArguments+=("$1")
    shift
    ;;
  esac
done

jobs=${SANITIZE_JOBS:-$(nproc)}
if [ "$build" = 1 ]; then
  cmake --preset asan >/dev/null
  if [ ${#targets[@]} -eq 0 ]; then
    cmake --build --preset asan -j "$jobs"
  else
    cmake --build --preset asan -j "$jobs" --target "${targets[@]}"
  fi
fi
built=$(date +%s)

# halt_on_error: the first report ends the process, so it cannot scroll past in a passing test.
# detect_leaks=0: what Qt, fontconfig and libcsound keep until exit would be reported by every test;
# memory that is lost while Tessel runs is measured by the tests that watch the heap.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export TESSEL_SANITIZED=1
. tools/test-environment.sh sanitize

status=0
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 1800 -LE realtime "${ctestArguments[@]}" ||
  status=$?
end=$(date +%s)
echo "sanitize.sh: build $((built - start)) s, tests $((end - built)) s"
exit $status
