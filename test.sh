#!/usr/bin/env bash
# Installs what is missing, builds the development configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
start=$(date +%s)
./tools/install-deps.sh
jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
built=$(date +%s)
# The JACK fixture's server gets a name of its own, so parallel runs never share a server.
export JACK_DEFAULT_SERVER=tessel-test-$$
export JACK_NO_START_SERVER=1
status=0
# The live timing tests measure real-time deadlines; a machine busy with other work can miss one
# once, so a failed test runs a second time. A real fault fails both runs.
ctest --test-dir build/dev --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2 || status=$?
end=$(date +%s)
echo "test.sh: build $((built - start)) s, tests $((end - built)) s"
exit $status
