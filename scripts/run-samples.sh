#!/usr/bin/env bash
# Builds quillmark-cli (Release, in build/) and converts every sample document
# into out/ as .docx. Samples come from ../shared/samples when it is there, else
# from the project's own samples/.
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
echo "== Converting the samples of $samples into out/"
mkdir -p out
converted=0
failed=0
shopt -s nullglob
for input in "$samples"/*; do
  [[ -f "$input" ]] || continue
  name=$(basename "$input")
  output="out/${name%.*}.docx"
  if "$cli" convert "$input" "$output"; then
    echo "  $name -> $output"
    converted=$((converted + 1))
  else
    echo "  $name: FAILED (see the message above)"
    failed=$((failed + 1))
  fi
done
echo "== $converted converted, $failed failed"
if ((converted + failed == 0)); then
  echo "no sample files found in $samples" >&2
  exit 1
fi
((failed == 0))
