#!/usr/bin/env bash
# Builds quillmark-cli (Release, in build/) and formats every sample document
# into out/ with the default settings, as a full run of the worker. Samples come
# from ../shared/samples when it is there, else from the project's own samples/,
# so that this works on a fresh clone anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

echo "== Dependencies"
scripts/install-deps.sh

echo "== Build (Release, build/)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target quillmark-cli -j"$(nproc)"
cli="$root/build/bin/quillmark-cli"

samples="$root/../shared/samples"
[[ -d "$samples" ]] && samples=$(cd "$samples" && pwd) || samples="$root/samples"
echo "== Formatting the samples of $samples into out/ (default settings)"
shopt -s nullglob
inputs=()
for input in "$samples"/*.doc "$samples"/*.docx "$samples"/*.txt; do
  [[ -f "$input" ]] && inputs+=("$input")
done
if ((${#inputs[@]} == 0)); then
  echo "no sample files found in $samples" >&2
  exit 1
fi
"$cli" format --out out "${inputs[@]}"
