#!/usr/bin/env bash
# Fuzzes the .doc reader with libFuzzer (clang, AddressSanitizer + UBSan), seeded
# with the .doc files of ../shared (samples and the POI corpus).
#
#   scripts/fuzz-doc-reader.sh [SECONDS]     (default 600; CI runs a short smoke run)
#
# QM_FUZZ_SEED fixes the fuzzer's random seed (the full check uses one, so that a
# finding there shows again on the next run); without it every run differs.
#
# The seeds are copied into a working corpus in a temporary folder, which the run
# grows; a finding is written to build-fuzz/findings/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=$(nproc)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQM_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_doc_reader

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" build-fuzz/findings
seeds=0
for f in ../shared/samples/*.doc ../shared/corpus/poi/*.doc; do
  [[ -f "$f" ]] || continue
  cp "$f" "$work/corpus/"
  seeds=$((seeds + 1))
done
if ((seeds == 0)); then
  echo "fuzz-doc-reader: no seeds (../shared is missing); starting from an empty corpus"
fi
echo "fuzz-doc-reader: $seeds seeds, $seconds s"

# -timeout: one input may take 2 s at most; -rss_limit_mb: a runaway allocation is
# a finding, not a slow machine.
seed=()
if [[ -n "${QM_FUZZ_SEED:-}" ]]; then seed=(-seed="$QM_FUZZ_SEED"); fi
build-fuzz/bin/fuzz_doc_reader "$work/corpus" "${seed[@]}" -max_total_time="$seconds" -timeout=2 \
  -rss_limit_mb=2048 -max_len=1048576 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/findings/ 2>&1 | tail -n 60
