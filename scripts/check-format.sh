#!/usr/bin/env bash
# Checks that every C++ source the project tracks is in the format of .clang-format
# (clang-format 14). Lists the files that are not and fails; `clang-format-14 -i FILE`
# puts one right.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format-14 >/dev/null || { echo "check-format: clang-format-14 is not installed" >&2; exit 2; }
bad=()
while IFS= read -r -d '' file; do
  clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')
if ((${#bad[@]})); then
  printf 'check-format: not formatted: %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format: all C++ sources are formatted"
