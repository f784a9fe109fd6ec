#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts Tessel.
# Usage: ./run.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target Tessel
exec build/release/bin/Tessel "$@"
