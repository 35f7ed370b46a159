#!/usr/bin/env bash
# What one run costs at its start and end, side by side in one run: this build, a second build (a
# previous commit, built once in a clone under bench/baseline/), and the reference tool. For Glyphrake on
# the benchmark's small JPEG against exempi -x, on a missing input (the start, the fork and the end, no
# document) and for the usage text (no fork); for Forkmend on the 100 MiB container against cp. Each row:
# the median wall time (hyperfine -N), its ratio to the reference, user and system time, page faults and
# context switches of all the run's processes (perf stat), and instructions of all of them (callgrind).
# Everything runs on the first two CPUs (as on a 2-core machine), once with the second idle and once with
# a `yes` on it.
#   bash bench/start-cost.sh [runs, default 300] [baseline commit, default 1137612: the last build in one process]
# Needs a build (bash scripts/setup.sh); bench/run.sh runs it first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-300}
baselineCommit=${2:-1137612}
G=$top/build/tools/Glyphrake/Glyphrake
F=$top/build/tools/Forkmend/Forkmend
[ -x "$G" ] && [ -x build/bench/make_corpus ] || { echo "start-cost: no build; run bash scripts/setup.sh first" >&2; exit 1; }
. bench/prepare.sh
needPackages hyperfine exempi valgrind linux-perf
needCorpus
baseline=$(needBaseline "$baselineCommit")
corpus=$top/bench/corpus
scratch=$(mktemp -d)
busy=
trap '[ -z "$busy" ] || kill "$busy"; rm -rf "$scratch"' EXIT
cat "$corpus/small.jpg" "$corpus/fork-100M.as" >/dev/null   # into the page cache
taskset -cp 0,1 $$ >/dev/null   # this shell and all it starts

# measure LABEL REFERENCE-MEDIAN PREPARE COMMAND...: one table row; prints the median (ms) last, on fd 3.
measure() {
  local label=$1 reference=$2 prepare=$3; shift 3
  hyperfine -N -i --warmup 20 --runs "$runs" --prepare "$prepare" --export-json "$scratch/h.json" \
    "$*" >/dev/null 2>&1 || true
  local median user system faults switches instructions=
  read -r median user system < <(python3 -c "
import json; r = json.load(open('$scratch/h.json'))['results'][0]
print('%.3f %.3f %.3f' % (r['median'] * 1e3, r['user'] * 1e3, r['system'] * 1e3))")
  read -r faults switches < <(perf stat -x, -r 50 --pre "$prepare" -e page-faults,context-switches "$@" \
    2>&1 >/dev/null | awk -F, '$3 == "page-faults" {f = $1} $3 == "context-switches" {c = $1} END {print f, c}')
  [ -n "$busy" ] || { $prepare; instructions=$(instructions "$@"); }
  local ratio
  ratio=$(awk -v a="$median" -v b="${reference:-$median}" 'BEGIN {printf "%.2f", a / b}')
  echo "| $label | $median | $ratio | $user | $system | $faults | $switches | ${instructions:--} |"
  echo "$median" >&3
}

# table TITLE: the rows, each pair of builds beside its reference.
table() {
  echo "$1 (medians of $runs runs; user and system are means)"
  echo
  echo "| run | median (ms) | vs the reference | user (ms) | system (ms) | page faults | context switches | instructions |"
  echo "|---|---|---|---|---|---|---|---|"
  local e m out=$scratch/out.xml
  exec 4>&1
  e=$(measure "exempi -x, small JPEG (reference)" "" true exempi -x "$corpus/small.jpg" 3>&1 >&4)
  measure "Glyphrake $baselineCommit, small JPEG" "$e" "rm -f $out" "$baseline/tools/Glyphrake/Glyphrake" \
    "$corpus/small.jpg" "$out" 3>/dev/null
  measure "Glyphrake this build, small JPEG" "$e" "rm -f $out" "$G" "$corpus/small.jpg" "$out" 3>/dev/null
  m=$(measure "Glyphrake $baselineCommit, missing input (reference)" "" true \
        "$baseline/tools/Glyphrake/Glyphrake" /nonexistent "$out" 3>&1 >&4)
  measure "Glyphrake this build, missing input" "$m" true "$G" /nonexistent "$out" 3>/dev/null
  m=$(measure "Glyphrake $baselineCommit, usage text (reference)" "" true "$baseline/tools/Glyphrake/Glyphrake" 3>&1 >&4)
  measure "Glyphrake this build, usage text" "$m" true "$G" 3>/dev/null
  local copy=$scratch/copy
  e=$(measure "cp, 100 MiB container (reference)" "" "rm -f $copy" cp "$corpus/fork-100M.as" "$copy" 3>&1 >&4)
  measure "Forkmend $baselineCommit, 100 MiB container" "$e" "rm -f $copy" "$baseline/tools/Forkmend/Forkmend" \
    "$corpus/fork-100M.as" "$copy" 3>/dev/null
  measure "Forkmend this build, 100 MiB container" "$e" "rm -f $copy" "$F" "$corpus/fork-100M.as" "$copy" 3>/dev/null
  exec 4>&-
  rm -f "$out" "$copy"
  echo
}

table "Start and end, the second CPU idle"
taskset -c 1 yes >/dev/null &
busy=$!
table "Start and end, the second CPU busy (a yes on it)"
