#!/usr/bin/env bash
# Batch throughput: files per second over the benchmark corpus's 1,000 JPEGs (bench/corpus/jpegs/, about
# 20 KB each, three fonts and three records; made by make_corpus as bench/run.sh makes it), with Glyphrake
# one process at a time, one per core (xargs -P, GNU parallel), the font-inventory recipe whole (reports
# and counts), GlyphrakeTree (a parser per core, and one alone), the toolkit alone in a loop in one
# process (toolkit_loop: the floor, what one core can do with no second process, channel or report file),
# and ExifTool's own batch mode (one process reading the whole folder) for comparison. Then GlyphrakeTree
# and ExifTool over the real-document corpus of the tests (third_party/corpus, every format the toolkit
# reads), when it is there. Each workload runs <runs> times in turn; the tables give the median wall time
# and the CPU time of all its processes over it (2.00: both cores busy throughout).
# GlyphrakeTree's rows by CPU count, over a tree of empty files and over the real-document corpus also
# run the build of an earlier commit beside this one (made once by needBaseline, bench/prepare.sh).
#   bash bench/throughput.sh [runs, default 3] [baseline commit, default 553a470: before the writing side's
#   second round]
# Needs a build (bash scripts/setup.sh); installs parallel, xmlstarlet and exiftool if they are missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-3}
baselineCommit=${2:-553a470}

G=$top/build/tools/Glyphrake/Glyphrake
[ -x "$G" ] && [ -x build/bench/make_corpus ] || { echo "throughput: no build; run bash scripts/setup.sh first" >&2; exit 1; }
. bench/prepare.sh
needPackages parallel xmlstarlet libimage-exiftool-perl
needCorpus   # the same corpus bench/run.sh uses
baseline=$(needBaseline "$baselineCommit")/tools/GlyphrakeTree/GlyphrakeTree
baselineCommit=$(git rev-parse --short=7 "$baselineCommit^{commit}")
corpus=bench/corpus
jpegs=$top/$corpus/jpegs
files=$(find "$jpegs" -type f -name '*.jpg' | wc -l)
scratch=$(mktemp -d -p "$top/$corpus")
trap 'rm -rf "$scratch"' EXIT
out=$scratch/out
# A copy: every workload runs the same program, even if the build changes it meanwhile.
cp "$G" "$scratch/Glyphrake"
G=$scratch/Glyphrake
cp build/tools/GlyphrakeTree/GlyphrakeTree build/bench/toolkit_loop "$scratch/"
cp "$baseline" "$scratch/GlyphrakeTree-$baselineCommit"
T=$scratch/GlyphrakeTree
B=$scratch/GlyphrakeTree-$baselineCommit
L=$scratch/toolkit_loop
cat "$jpegs"/* >/dev/null   # into the page cache: every run reads from memory
cores=$(nproc)
export G T B L out GLYPHRAKE=$G

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
declare -A seconds cpu
workloads=()
# workload LABEL AT-ONCE COMMAND: COMMAND runs with an empty $out; its output is thrown away.
workload() { workloads+=("$1|$2|$3"); }
workload "Glyphrake, one process at a time" 1 \
  'for f in "$jpegs"/*.jpg; do "$G" "$f" "$out/${f##*/}.xml"; done'
workload "Glyphrake, one per core (xargs -P)" "$cores" \
  'find "$jpegs" -name "*.jpg" -print0 | xargs -0 -n 1 -P "$cores" sh -c '"'"'"$G" "$1" "$out/${1##*/}.xml"'"'"' one'
workload "Glyphrake, one per core (GNU parallel)" "$cores" \
  'find "$jpegs" -name "*.jpg" -print0 | parallel -0 "$G" {} "$out"/{/}.xml'
workload "font-inventory.sh (GNU parallel), reports and counts" "$cores" \
  'bash recipes/font-inventory.sh "$jpegs" "$out/reports"'
workload "font-inventory.sh --xargs, reports and counts" "$cores" \
  'bash recipes/font-inventory.sh --xargs "$jpegs" "$out/reports"'
workload "GlyphrakeTree, a parser per core" "$cores" \
  '"$T" "$jpegs" "$out/tree"'
workload "GlyphrakeTree, one parser (taskset -c 0)" 1 \
  'taskset -c 0 "$T" "$jpegs" "$out/tree"'
workload "toolkit alone in a loop, one process (the floor per core)" 1 \
  'find "$jpegs" -type f | "$L"'
workload "exiftool -r -X -XMP-xmpTPg:all, one process for the folder" 1 \
  'exiftool -r -X -XMP-xmpTPg:all "$jpegs"'

# run_workloads: each workload's wall seconds (to the microsecond: a run of a tenth of a second is no
# run of GNU time's hundredths) and CPU seconds over wall seconds (GNU time, all processes).
run_workloads() {
  local run w label command begin end wall
  for ((run = 0; run < runs; run++)); do
    for w in "${workloads[@]}"; do
      IFS='|' read -r label _ command <<<"$w"
      rm -rf "$out" && mkdir -p "$out"
      begin=$EPOCHREALTIME
      /usr/bin/time -f '%e %U %S' -o "$scratch/time" bash -c "$command" >/dev/null 2>"$scratch/said" ||
        { echo "throughput: '$label' failed:" >&2; tail -5 "$scratch/said" >&2; exit 1; }
      end=$EPOCHREALTIME
      wall=$(awk -v b="$begin" -v e="$end" 'BEGIN {printf "%.6f", e - b}')
      seconds[$label]+="$wall "
      cpu[$label]+="$(awk -v w="$wall" 'END {printf "%.2f", ($2 + $3) / w}' "$scratch/time") "
    done
  done
}
export jpegs cores
run_workloads

# table FILES BASE-LABEL: a row per workload, files per second and the ratio to the base workload's time.
table() {
  local files=$1 base w label at_once m c
  base=$(printf '%s\n' ${seconds[$2]} | median)
  echo "| workload | at once | median (s) | files per second | vs $2 | cores busy |"
  echo "|---|---|---|---|---|---|"
  for w in "${workloads[@]}"; do
    IFS='|' read -r label at_once _ <<<"$w"
    m=$(printf '%s\n' ${seconds[$label]} | median)
    c=$(printf '%s\n' ${cpu[$label]} | median)
    awk -v l="$label" -v a="$at_once" -v m="$m" -v f="$files" -v b="$base" -v c="$c" \
      'BEGIN {printf "| %s | %s | %.3f | %.0f | %.2f | %.2f |\n", l, a, m, f / m, b / m, c}'
  done
}
echo "$files JPEGs, $cores cores, median of $runs runs"
echo
table "$files" "Glyphrake, one process at a time"
tree=$(printf '%s\n' ${seconds["GlyphrakeTree, a parser per core"]} | median)
one=$(printf '%s\n' ${seconds["GlyphrakeTree, one parser (taskset -c 0)"]} | median)
floor=$(printf '%s\n' ${seconds["toolkit alone in a loop, one process (the floor per core)"]} | median)
exif=$(printf '%s\n' ${seconds["exiftool -r -X -XMP-xmpTPg:all, one process for the folder"]} | median)
echo
awk -v t="$tree" -v o="$one" -v f="$floor" -v e="$exif" -v c="$cores" 'BEGIN {
  printf "GlyphrakeTree: %.1f times ExifTool'"'"'s batch mode (goal: 10); per core %.2f of the floor with a parser per core,\n", e / t, f / (t * c)
  printf "%.2f with one parser (goal: 0.5)\n", f / o }'

# GlyphrakeTree by the CPUs it may use (taskset), over ten copies of the JPEGs in ten folders, this build
# and the baseline's at each count, beside the floor per core and beside creating as many empty files
# (touch, one process): on one or two CPUs the run writes the reports itself, on more writing processes
# do, one for every two parsers.
many=$scratch/many
for d in $(seq 0 9); do mkdir -p "$many/d$d" && cp "$jpegs"/*.jpg "$many/d$d/"; done
manyFiles=$(find "$many" -type f | wc -l)
workloads=()
seconds=()
cpu=()
counts=(1 2 4 8)
[ "$cores" -gt 8 ] && counts+=("$cores")
for n in "${counts[@]}"; do
  [ "$n" -le "$cores" ] || continue
  workload "GlyphrakeTree on $n CPUs" "$n" 'taskset -c 0-'$((n - 1))' "$T" "$many" "$out/tree"'
  workload "GlyphrakeTree $baselineCommit on $n CPUs" "$n" 'taskset -c 0-'$((n - 1))' "$B" "$many" "$out/tree"'
done
workload "toolkit alone in a loop, one process (the floor per core)" 1 'find "$many" -type f | "$L"'
workload "creating $manyFiles empty files in ten folders (touch, one process)" 1 \
  'for d in $(seq 0 9); do mkdir "$out/d$d" && (cd "$out/d$d" && touch $(seq 0 $((manyFiles / 10 - 1)))); done'
export many manyFiles
run_workloads
echo
echo "GlyphrakeTree by CPUs: $manyFiles JPEGs (ten copies of the $files), median of $runs runs"
echo
table "$manyFiles" "toolkit alone in a loop, one process (the floor per core)"
floor=$(printf '%s\n' ${seconds["toolkit alone in a loop, one process (the floor per core)"]} | median)
for n in "${counts[@]}"; do
  [ "$n" -le "$cores" ] || continue
  m=$(printf '%s\n' ${seconds["GlyphrakeTree on $n CPUs"]} | median)
  b=$(printf '%s\n' ${seconds["GlyphrakeTree $baselineCommit on $n CPUs"]} | median)
  awk -v n="$n" -v m="$m" -v b="$b" -v f="$floor" -v goal="$([ "$n" -le 8 ] && echo 0.5 || echo 0.4)" 'BEGIN {
    printf "on %d CPUs: per core %.2f of the floor (goal: %s); %s: %.2f\n", n, f / (m * n), goal, "'"$baselineCommit"'", f / (b * n) }'
done

# A tree of as many empty files: what a run costs beside its documents.
empty=$scratch/empty
for d in $(seq 0 9); do mkdir -p "$empty/d$d" && (cd "$empty/d$d" && touch $(seq 0 $((manyFiles / 10 - 1)))); done
workloads=()
seconds=()
cpu=()
for n in 1 "$cores"; do
  workload "GlyphrakeTree on $n CPUs" "$n" 'taskset -c 0-'$((n - 1))' "$T" "$empty" "$out/tree"'
  workload "GlyphrakeTree $baselineCommit on $n CPUs" "$n" 'taskset -c 0-'$((n - 1))' "$B" "$empty" "$out/tree"'
done
export empty
run_workloads
echo
echo "GlyphrakeTree over $manyFiles empty files in ten folders, median of $runs runs"
echo
table "$manyFiles" "GlyphrakeTree $baselineCommit on $cores CPUs"

# The real-document corpus of the tests: every format the toolkit reads.
corpusFolder=$top/third_party/corpus
[ -f "$corpusFolder/manifest.tsv" ] || { echo; echo "(no real-document corpus: bash scripts/fetch-corpus.sh)"; exit 0; }
find "$corpusFolder" -type f -exec cat {} + >/dev/null
documents=$(find "$corpusFolder" -type f | wc -l)
workloads=()
seconds=()
cpu=()
# Some documents fail in both (status 1 for each): the rate counts every file either way.
workload "GlyphrakeTree, a parser per core" "$cores" '"$T" "$corpusFolder" "$out/tree" || [ $? = 1 ]'
workload "GlyphrakeTree $baselineCommit, a parser per core" "$cores" '"$B" "$corpusFolder" "$out/tree" || [ $? = 1 ]'
workload "exiftool -r -X -XMP-xmpTPg:all" 1 'exiftool -r -X -XMP-xmpTPg:all "$corpusFolder" || [ $? = 1 ]'
export corpusFolder
run_workloads
echo
echo "The real-document corpus: $documents files, $(du -sh "$corpusFolder" | cut -f1)"
echo
table "$documents" "exiftool -r -X -XMP-xmpTPg:all"
