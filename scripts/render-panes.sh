#!/usr/bin/env bash
# Renders every pane of the main window (and the About window) to PNG on the
# offscreen platform, for review: scripts/render-panes.sh [OUTPUT_FOLDER]
# (default build/panes). The window shows its default settings and lists the
# project's samples (or ../shared/samples).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/panes}
[[ -x build/bin/quillmark ]] || cmake --build build --target quillmark
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
docs=$PWD/samples
[[ -d $docs ]] || docs=$PWD/../shared/samples
printf '[sys]\ndocpath=%s\noutpath=%s\n' "$docs" "$HOME/quillmark-out" >"$work/setup.ini"
QT_QPA_PLATFORM=offscreen build/bin/quillmark --settings "$work/setup.ini" --render-panes "$out"
ls "$out"/*.png
