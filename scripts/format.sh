#!/usr/bin/env bash
# Formats every C++ source file of the project with the project's .clang-format.
#   format.sh           rewrites the files in place
#   format.sh --check   changes nothing; lists the files that differ and fails
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
  echo "format: no source files listed (is this a git checkout?)" >&2
  exit 1
fi
if [ "${1:-}" = "--check" ]; then
  unformatted=()
  for f in "${files[@]}"; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then unformatted+=("$f"); fi
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    echo "format: ${#unformatted[@]} file(s) differ from .clang-format:"
    printf '  %s\n' "${unformatted[@]}"
    echo "format: to fix them, run: bash scripts/format.sh"
    exit 1
  fi
  echo "format: clean"
  exit 0
fi
clang-format --style=file -i "${files[@]}"
