#!/usr/bin/env bash
# Two figures of the desktop front end, on a virtual X server (xvfb-run) unless
# $DISPLAY is set:
#   start-up: process start to the window's first paint, 5 runs, and their median;
#   stalls:   the longest event-loop stall while the window formats N documents
#             (default 1000) through the worker, on a private session bus.
# Usage: scripts/measure-window.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
root=$PWD
cmake --build build --target quillmark pagewright >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ -z ${DISPLAY:-} ]]; then
  exec_x=(xvfb-run -a -s '-screen 0 1280x800x24')
else
  exec_x=()
fi

cat >"$work/startup.sh" <<SCRIPT
set -euo pipefail
for i in 1 2 3 4 5; do
  start=\$(date +%s%N)
  painted=\$("$root/build/bin/quillmark" --settings "$work/setup.ini" --report-first-paint \
    --quit-after-first-paint 2>&1 | sed -n 's/^first-paint //p')
  echo \$(( (painted - start) / 1000000 ))
done
SCRIPT
mapfile -t times < <("${exec_x[@]}" dbus-run-session --config-file="$root/build/dbus-1/session.conf" \
  bash "$work/startup.sh")
sorted=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
echo "start-up to first paint (ms): $sorted; median $(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)"

# The documents: copies of one sample.
sample=$root/samples/1.doc
[[ -f $sample ]] || sample=$root/../shared/samples/notice.doc
mkdir -p "$work/docs" "$work/out"
for ((i = 0; i < count; i++)); do cp "$sample" "$work/docs/$(printf 'doc%04d.doc' "$i")"; done
start=$(date +%s)
"${exec_x[@]}" dbus-run-session --config-file="$root/build/dbus-1/session.conf" \
  "$root/build/bin/quillmark" --settings "$work/setup.ini" --autorun "$work/docs" \
  --out "$work/out" --report-stalls 2>&1 | grep -E 'longest-stall|quillmark:' | tail -3
echo "documents written: $(ls "$work/out" | wc -l) of $count in $(($(date +%s) - start)) s"
