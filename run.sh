#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts Tessel.
# Usage: ./run.sh [FILE...]
set -euo pipefail
# File arguments are taken from where the command was typed, before moving to the repository.
args=()
for arg in "$@"; do
  if [[ "$arg" != -* && "$arg" != /* && -e "$arg" ]]; then
    arg="$PWD/$arg"
  fi
  args+=("$arg")
done
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target Tessel
exec build/release/bin/Tessel "${args[@]}"
