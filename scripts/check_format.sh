#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what the committed .clang-format
# makes of it (clang-format 14, Debian's clang-format package), and names it.
#
#   scripts/check_format.sh            (fix with: clang-format -i FILE)
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
((${#files[@]} > 0)) || { echo "no C++ files tracked"; exit 1; }
clang-format --version
if clang-format --dry-run --Werror "${files[@]}" 2>"${TMPDIR:-/tmp}/pk-format.$$"; then
  rm -f "${TMPDIR:-/tmp}/pk-format.$$"
  echo "format check: all ${#files[@]} files formatted"
else
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' "${TMPDIR:-/tmp}/pk-format.$$" | cut -d: -f1 | sort -u |
    sed 's/^/not formatted: /'
  rm -f "${TMPDIR:-/tmp}/pk-format.$$"
  exit 1
fi
