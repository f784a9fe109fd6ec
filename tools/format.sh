#!/usr/bin/env bash
# Formats the C++ files changed against a base (default: HEAD), or every file with --all.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--all" ]; then
  files=$(git ls-files '*.cpp' '*.h')
else
  base=${1:-HEAD}
  files=$( (git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h'; git ls-files --others --exclude-standard '*.cpp' '*.h') | sort -u)
fi
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
clang-format -i $files
