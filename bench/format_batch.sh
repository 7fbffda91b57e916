#!/usr/bin/env bash
# Batch throughput: formats COUNT copies of ../shared/samples/notice.doc with the
# full run through quillmark-cli format (one process, then --jobs 2), and converts
# the same files with LibreOffice (soffice --headless --convert-to doc) for scale.
# Prints documents per second for each and the ratios.
#
#   bench/format_batch.sh [COUNT]        (default 1000; BUILD=build by default)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
build=${BUILD:-build}
cli="$build/bin/quillmark-cli"
sample=../shared/samples/notice.doc
[[ -x "$cli" ]] || { echo "build quillmark-cli first ($cli is missing)" >&2; exit 2; }
[[ -f "$sample" ]] || { echo "$sample is missing" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
for ((i = 1; i <= count; i++)); do
  cp "$sample" "$work/in/notice-$(printf '%05d' "$i").doc"
done
files=("$work"/in/*.doc)

# seconds, with a fraction, taken by the command
elapsed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo "FAILED: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
rate() { awk -v n="$count" -v t="$1" 'BEGIN { printf "%.1f", n / t }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

echo "== $count copies of $(basename "$sample")"
t1=$(elapsed "$cli" format --settings "$work/none.ini" --out "$work/out1" "${files[@]}")
printf 'quillmark-cli format (1 process):   %8.2f s  %8s docs/s\n' "$t1" "$(rate "$t1")"
t2=$(elapsed "$cli" format --settings "$work/none.ini" --jobs 2 --out "$work/out2" "${files[@]}")
printf 'quillmark-cli format --jobs 2:      %8.2f s  %8s docs/s\n' "$t2" "$(rate "$t2")"

if command -v soffice >/dev/null; then
  # A profile of its own, so that a running LibreOffice does not take the job.
  t3=$(elapsed soffice -env:UserInstallation="file://$work/lo-profile" --headless --convert-to doc \
    --outdir "$work/out3" "${files[@]}")
  printf 'soffice --headless --convert-to doc: %8.2f s  %8s docs/s\n' "$t3" "$(rate "$t3")"
  echo "speed-up over soffice: $(ratio "$t3" "$t1")x (1 process), $(ratio "$t3" "$t2")x (--jobs 2)"
else
  echo "soffice is not installed: no comparison"
fi
