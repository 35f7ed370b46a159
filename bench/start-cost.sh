#!/usr/bin/env bash
# What one run costs at its start and end, side by side in one run: this build, the builds of earlier
# commits (each made once in a clone under bench/baseline/), and the reference tool. For Glyphrake on
# the benchmark's small JPEG against exempi -x, on a missing input (the start, the fork and the end, no
# document) and for the usage text (no fork); for Forkmend on the 100 MiB container against cp. Each row:
# the median wall time (hyperfine -N, the commands of a group in turn), its ratio to the reference, user
# and system time, page faults and context switches of all the run's processes (perf stat), and
# instructions of all of them (callgrind).
# Everything runs on the first two CPUs (as on a 2-core machine), once with the second idle and once with
# a `yes` on it.
#   bash bench/start-cost.sh [runs, default 300] [baseline commits..., default 1137612: the last build in one process]
# Needs a build (bash scripts/setup.sh); bench/run.sh runs it first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-300}
baselineCommits=("${@:2}")
[ ${#baselineCommits[@]} -gt 0 ] || baselineCommits=(1137612)
G=$top/build/tools/Glyphrake/Glyphrake
F=$top/build/tools/Forkmend/Forkmend
[ -x "$G" ] && [ -x build/bench/make_corpus ] || { echo "start-cost: no build; run bash scripts/setup.sh first" >&2; exit 1; }
. bench/prepare.sh
needPackages hyperfine exempi valgrind linux-perf
needCorpus
baselines=()
for commit in "${baselineCommits[@]}"; do baselines+=("$(needBaseline "$commit")"); done
corpus=$top/bench/corpus
scratch=$(mktemp -d)
busy=
trap '[ -z "$busy" ] || kill "$busy"; rm -rf "$scratch"' EXIT
cat "$corpus/small.jpg" "$corpus/fork-100M.as" >/dev/null   # into the page cache
taskset -cp 0,1 $$ >/dev/null   # this shell and all it starts

# wall PREPARE COMMAND...: for each command, its median wall time (ms) and its mean user and system time
# (hyperfine -N). The runs are taken in rounds in which every command has its turn, so that a drift of the
# machine over the minutes falls on them alike.
rounds=6
wall() {
  local prepare=$1 round; shift
  for round in $(seq "$rounds"); do
    hyperfine -N -i --warmup 5 --runs $(( (runs + rounds - 1) / rounds )) --prepare "$prepare" \
      --export-json "$scratch/wall-$round.json" "$@" >/dev/null 2>&1 || true
  done
  python3 - "$scratch" "$rounds" "$#" <<'PY'
import json, statistics, sys
scratch, rounds, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
times, user, system = ([[] for _ in range(count)] for _ in range(3))
for r in range(1, rounds + 1):
    for i, result in enumerate(json.load(open('%s/wall-%d.json' % (scratch, r)))['results']):
        times[i] += result['times']
        user[i].append(result['user'])
        system[i].append(result['system'])
for i in range(count):
    print('%.3f %.3f %.3f' % (statistics.median(times[i]) * 1e3, statistics.mean(user[i]) * 1e3,
                             statistics.mean(system[i]) * 1e3))
PY
}

# rows PREPARE LABEL COMMAND [LABEL COMMAND]...: a table row for each command, the first the reference.
rows() {
  local prepare=$1; shift
  local labels=() commands=()
  while [ $# -gt 0 ]; do labels+=("$1"); commands+=("$2"); shift 2; done
  local walls reference i median user system faults switches instructions ratio argv
  mapfile -t walls < <(wall "$prepare" "${commands[@]}")
  reference=${walls[0]%% *}
  for i in "${!commands[@]}"; do
    read -r median user system <<<"${walls[$i]}"
    read -ra argv <<<"${commands[$i]}"
    read -r faults switches < <(perf stat -x, -r 50 --pre "$prepare" -e page-faults,context-switches "${argv[@]}" \
      2>&1 >/dev/null | awk -F, '$3 == "page-faults" {f = $1} $3 == "context-switches" {c = $1} END {print f, c}')
    instructions=-
    [ -n "$busy" ] || { $prepare; instructions=$(instructions "${argv[@]}"); }
    ratio=$(awk -v a="$median" -v b="$reference" 'BEGIN {printf "%.2f", a / b}')
    echo "| ${labels[$i]} | $median | $ratio | $user | $system | $faults | $switches | $instructions |"
  done
}

# table TITLE: the rows, each pair of builds beside its reference.
table() {
  echo "$1 (medians of $runs runs in $rounds rounds; user and system are means)"
  echo
  echo "| run | median (ms) | vs the reference | user (ms) | system (ms) | page faults | context switches | instructions |"
  echo "|---|---|---|---|---|---|---|---|"
  local out=$scratch/out.xml copy=$scratch/copy i jpeg=() missing=() usage=() container=()
  for i in "${!baselines[@]}"; do
    local commit=${baselineCommits[$i]} B=${baselines[$i]}/tools/Glyphrake/Glyphrake reference=
    [ "$i" -gt 0 ] || reference=" (reference)"
    jpeg+=("Glyphrake $commit, small JPEG" "$B $corpus/small.jpg $out")
    missing+=("Glyphrake $commit, missing input$reference" "$B /nonexistent $out")
    usage+=("Glyphrake $commit, usage text$reference" "$B")
    container+=("Forkmend $commit, 100 MiB container" "${baselines[$i]}/tools/Forkmend/Forkmend $corpus/fork-100M.as $copy")
  done
  rows "rm -f $out" "exempi -x, small JPEG (reference)" "exempi -x $corpus/small.jpg" "${jpeg[@]}" \
    "Glyphrake this build, small JPEG" "$G $corpus/small.jpg $out"
  rows true "${missing[@]}" "Glyphrake this build, missing input" "$G /nonexistent $out"
  rows true "${usage[@]}" "Glyphrake this build, usage text" "$G"
  rows "rm -f $copy" "cp, 100 MiB container (reference)" "cp $corpus/fork-100M.as $copy" "${container[@]}" \
    "Forkmend this build, 100 MiB container" "$F $corpus/fork-100M.as $copy"
  rm -f "$out" "$copy"
  echo
}

table "Start and end, the second CPU idle"
taskset -c 1 yes >/dev/null &
busy=$!
table "Start and end, the second CPU busy (a yes on it)"
