#!/usr/bin/env bash
# The .doc reader and writer against LibreOffice on the same files, in one run:
# bench_doc_bench (open and save in-process, median of 5) and, for scale,
# soffice --headless --convert-to doc of regulations.doc and of a generated
# 200-page document (median wall time of 3 starts, start-up included).
#
#   bench/doc_vs_soffice.sh        (BUILD=build by default; run from anywhere)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
for p in "$build/bin/bench_doc_bench" "$build/bin/quillmark-cli"; do
  [[ -x "$p" ]] || { echo "build it first: $p is missing" >&2; exit 2; }
done

"$build/bin/bench_doc_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E 'Benchmark|median|BigO'

command -v soffice >/dev/null || { echo "soffice is not installed: no comparison"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 200 pages: 4000 paragraphs of about 50 characters, saved as .doc by our writer.
for ((i = 0; i < 4000; i++)); do
  echo "　　根据文档的要求，现将有关事项通知如下：各单位务必认真落实，按时报送材料。"
done >"$work/pages200.txt"
"$build/bin/quillmark-cli" convert "$work/pages200.txt" "$work/pages200.doc"
cp ../shared/samples/regulations.doc "$work/"

median_soffice() {
  local file=$1 times=()
  for run in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to doc \
      --outdir "$work/out$run" "$file" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}
# A first start creates the profile; it is not counted.
soffice -env:UserInstallation="file://$work/profile" --headless --terminate_after_init >/dev/null 2>&1 || true
echo "soffice --convert-to doc regulations.doc: $(median_soffice "$work/regulations.doc") s (median of 3)"
echo "soffice --convert-to doc 200 pages:       $(median_soffice "$work/pages200.doc") s (median of 3)"
