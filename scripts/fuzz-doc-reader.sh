#!/usr/bin/env bash
# Fuzzes the .doc reader: kept for habit, scripts/fuzz.sh does the work.
#
#   scripts/fuzz-doc-reader.sh [SECONDS]     (same as scripts/fuzz.sh doc [SECONDS])
exec "$(dirname "$0")/fuzz.sh" doc "$@"
