#!/usr/bin/env bash
# Fuzzes one of the engine's readers with libFuzzer (clang, AddressSanitizer + UBSan).
#
#   scripts/fuzz.sh doc|docx|txt [SECONDS]   (default 600; CI runs a short smoke run of each)
#
#   doc   the .doc reader, seeded with the .doc files of ../shared (samples, POI corpus)
#   docx  the .docx reader, structure-aware: an input is a package's parts as text
#         (fuzz/docx_parts.h), packed by the engine's ZIP writer; seeded with packages
#         the engine writes and, when ../shared is there, the .docx files of the POI
#         and poi-tl corpora and the samples saved as .docx
#   txt   the .txt reader, seeded with text in each encoding it tells apart and the
#         samples' .txt files
#
# A document that opens must save as .doc (and, for docx and txt, as .docx and .txt)
# and open again from what was saved.
#
# QM_FUZZ_SEED fixes the fuzzer's random seed (the full check uses one, so that a
# finding there shows again on the next run); without it every run differs.
#
# The seeds go into a working corpus in a temporary folder, which the run grows; a
# finding is written to build-fuzz/findings/TARGET-* and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-}
seconds=${2:-600}
case "$target" in
doc | docx | txt) ;;
*)
  echo "usage: scripts/fuzz.sh doc|docx|txt [SECONDS]" >&2
  exit 2
  ;;
esac
jobs=$(nproc)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQM_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target "fuzz_${target}_reader" fuzz_seeds

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" build-fuzz/findings

# Existing files only: a missing ../shared leaves the globs unmatched.
existing() { for f in "$@"; do [[ -f "$f" ]] && printf '%s\n' "$f"; done; }

# -timeout: one input may take this long at most; -rss_limit_mb: a runaway
# allocation is a finding, not a slow machine.
options=(-timeout=2 -rss_limit_mb=2048)
case "$target" in
doc)
  mapfile -t files < <(existing ../shared/samples/*.doc ../shared/corpus/poi/*.doc)
  ((${#files[@]})) && cp "${files[@]}" "$work/corpus/"
  options+=(-max_len=1048576)
  ;;
docx)
  mapfile -t files < <(existing ../shared/samples/*.doc ../shared/corpus/poi/*.docx \
    ../shared/corpus/poi-tl/*.docx)
  build-fuzz/bin/fuzz_seeds docx "$work/corpus" "${files[@]}" 2>/dev/null
  # Three documents saved and read back per input, under the sanitizers: larger
  # packages need more than 2 s.
  options=(-timeout=5 -rss_limit_mb=2048 -max_len=524288 -dict=fuzz/docx.dict)
  ;;
txt)
  mapfile -t files < <(existing ../shared/samples/*.txt)
  build-fuzz/bin/fuzz_seeds txt "$work/corpus" "${files[@]}"
  options+=(-max_len=131072)
  ;;
esac
if ((${#files[@]} == 0)); then
  echo "fuzz.sh: no seed files (../shared is missing); starting from the built-in seeds only"
fi
echo "fuzz.sh: $target reader, $(find "$work/corpus" -type f | wc -l) seeds, $seconds s"

seed=()
if [[ -n "${QM_FUZZ_SEED:-}" ]]; then seed=(-seed="$QM_FUZZ_SEED"); fi
build-fuzz/bin/"fuzz_${target}_reader" "$work/corpus" "${seed[@]}" -max_total_time="$seconds" \
  "${options[@]}" -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" 2>&1 |
  tail -n 60
