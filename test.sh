#!/usr/bin/env bash
# Installs what is missing, builds the development configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
start=$(date +%s)
./tools/install-deps.sh
jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
# What the build wrote goes to the disk now, not in the middle of the tests: with writeback held for
# minutes, a fresh build's gigabytes would make every synced write of the tests wait behind them.
timeout 600 sync || true
built=$(date +%s)
# Both passes end by this time, so that a run that hangs still reaches its digest inside CI's hour
# and a half (the build's share counted).
stop_at=$(date -d "@$((start + 82 * 60))" +%H:%M:%S)
. tools/test-environment.sh test
status=0
ctest --test-dir build/dev --output-on-failure -j "$jobs" --timeout 600 --stop-time "$stop_at" -LE realtime ||
  status=$?
# The second pass writes the log again: the first one's is kept for the digest at the end.
cp build/dev/Testing/Temporary/LastTest.log "$TMPDIR/first-pass.log" 2>/dev/null || true
# The suites labelled "realtime" (TesselPlaybackLive, TesselPlaybackEight, TesselAppPlayback and
# TesselAppCsoundLive) measure real-time deadlines on a JACK server that runs without real-time
# scheduling; a machine busy with other work can make one miss once, so they run after the rest and a
# failed one runs a second time. A real fault fails both runs. Every other test passes the first time.
# Each runs on a server of its own (ctest starts and stops it with the test), so that a client that
# dies and leaves its server stuck takes no other test with it. Each takes seconds; one still running
# after four minutes hangs (its stacks are printed on the way).
realtime=0
realtimeLogs=()
mapfile -t realtimeTests < <(ctest --test-dir build/dev -N -L realtime | sed -n 's/^ *Test *#[0-9]*: //p' |
  grep -v '^service\.')
for test in "${realtimeTests[@]}"; do
  pattern="^${test//./\\.}\$"
  for try in 1 2; do
    if ctest --test-dir build/dev --output-on-failure --timeout 240 --stop-time "$stop_at" -R "$pattern"; then
      break
    fi
    if [ "$try" = 2 ]; then
      realtime=1
      realtimeLogs+=("$TMPDIR/realtime-${#realtimeLogs[@]}.log")
      cp build/dev/Testing/Temporary/LastTest.log "${realtimeLogs[-1]}" 2>/dev/null || true
      # What the JACK server said of the clients it dropped.
      for server in build/dev/test-services/jack-*.log; do
        [ -f "$server" ] && { echo "--- $server (last lines)"; tail -n 15 "$server"; }
      done
    fi
  done
done
echo "test.sh: ${#realtimeTests[@]} real-time tests, $((${#realtimeLogs[@]})) of them failed twice"
[ "$realtime" = 0 ] || status=1
end=$(date +%s)
echo "test.sh: build $((built - start)) s, tests $((end - built)) s"
# Why each failed test failed, last, where a reader of the run's tail sees it.
if [ "$status" != 0 ]; then
  python3 tools/failure-digest.py "$TMPDIR/first-pass.log" "${realtimeLogs[@]}" || true
fi
exit $status
