#!/usr/bin/env bash
# Coverage of the toolkit's file handlers reached by a set of fuzz inputs: runs the fuzz target once over
# the folders given (no fuzzing) and sums, per source file of the toolkit's handlers and format readers,
# the functions and edges the inputs reached.
#   bash scripts/fuzz-coverage.sh document|folder <folder>...
# Needs the fuzz build (bash scripts/fuzz.sh builds it). Prints a table: file, functions, edges.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?target: document or folder}
shift
[ "$#" -gt 0 ] || { echo "fuzz-coverage: name one or more folders of inputs" >&2; exit 2; }
"$top/build-fuzz/fuzz/fuzz_$target" -runs=0 -timeout=30 -rss_limit_mb=2048 -print_coverage=1 "$@" 2>&1 |
  awk '
    /^(COVERED|UNCOVERED)_FUNC:/ {
      file = $NF; sub(/:[0-9]+$/, "", file)
      if (file !~ /XMPFiles\/source\/(FileHandlers|FormatSupport)\//) next
      sub(/.*\//, "", file)
      split($5, e, "/")
      functions[file]++; if ($1 == "COVERED_FUNC:") reached[file]++
      edges[file] += e[2]; edgesReached[file] += e[1]
    }
    END {
      printf "| file | functions | edges |\n|---|---|---|\n"
      for (f in functions) printf "| %s | %d/%d | %d/%d |\n", f, reached[f], functions[f], edgesReached[f], edges[f] | "sort"
    }'
