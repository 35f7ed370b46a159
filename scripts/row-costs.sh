#!/usr/bin/env bash
# What each row's run of the program cost: CPU time (ms) and peak resident memory (KiB), as the rows record
# them (RecordCost), one line per row, costliest first. For choosing and checking the rows' bounds:
#   bash scripts/row-costs.sh <build folder> <test binary> [gtest filter] [--load]
# e.g. bash scripts/row-costs.sh build glyphrake_end_to_end_test 'Glyphrake/GlyphrakeRun.*' --load
# --load keeps both cores busy meanwhile (two `yes`), as a busy machine would.
set -euo pipefail
build=${1:?build folder}
binary=${2:?test binary}
filter=${3:-*}
load=${4:-}
path=$(find "$build" -name "$binary" -type f -perm -u+x | head -n 1)
[ -n "$path" ] || { echo "row-costs: no $binary in $build" >&2; exit 1; }
report=$(mktemp --suffix=.xml)
loaders=()
trap 'rm -f "$report"; [ ${#loaders[@]} -eq 0 ] || kill "${loaders[@]}" 2>/dev/null' EXIT
if [ "$load" = --load ]; then
  for _ in 1 2; do yes >/dev/null & loaders+=($!); done
fi
# The sanitizer build runs as the test command runs it.
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$path" --gtest_filter="$filter" --gtest_output="xml:$report" >/dev/null || true
# Properties are attributes of <testcase> in some GoogleTest versions, <property> elements in others.
awk '
  /<testcase / { match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7)
                 cpu = ""; rss = ""; result = ($0 ~ /\/>$/ || $0 !~ /<failure/) ? "ok" : "FAILED" }
  /cpu_ms="/ { match($0, /cpu_ms="[0-9]+"/); cpu = substr($0, RSTART + 8, RLENGTH - 9) }
  /peak_rss_kib="/ { match($0, /peak_rss_kib="[0-9]+"/); rss = substr($0, RSTART + 14, RLENGTH - 15) }
  /name="cpu_ms" value="/ { match($0, /value="[0-9]+"/); cpu = substr($0, RSTART + 7, RLENGTH - 8) }
  /name="peak_rss_kib" value="/ { match($0, /value="[0-9]+"/); rss = substr($0, RSTART + 7, RLENGTH - 8) }
  /<failure/ { result = "FAILED" }
  /<\/testcase>|<testcase .*\/>$/ { if (cpu != "") print cpu "\t" rss "\t" result "\t" name; cpu = "" }
' "$report" | sort -rn | awk 'BEGIN { print "cpu_ms\tpeak_rss_kib\tresult\trow" } { print }'
