#!/usr/bin/env bash
# Batch throughput: files per second over the benchmark corpus's 1,000 JPEGs (bench/corpus/jpegs/, about
# 20 KB each, three fonts and three records; made by make_corpus as bench/run.sh makes it), with Glyphrake
# one process at a time, one per core (xargs -P, GNU parallel), the font-inventory recipe whole (reports
# and counts), and ExifTool's own batch mode (one process reading the whole folder) for comparison.
# Each workload runs <runs> times in turn; the table gives the median wall time.
#   bash bench/throughput.sh [runs, default 3]
# Needs a build (bash scripts/setup.sh); installs parallel, xmlstarlet and exiftool if they are missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-3}

G=$top/build/tools/Glyphrake/Glyphrake
[ -x "$G" ] && [ -x build/bench/make_corpus ] || { echo "throughput: no build; run bash scripts/setup.sh first" >&2; exit 1; }
. bench/prepare.sh
needPackages parallel xmlstarlet libimage-exiftool-perl
needCorpus   # the same corpus bench/run.sh uses
corpus=bench/corpus
jpegs=$top/$corpus/jpegs
files=$(find "$jpegs" -type f -name '*.jpg' | wc -l)
scratch=$(mktemp -d -p "$top/$corpus")
trap 'rm -rf "$scratch"' EXIT
out=$scratch/out
# A copy: every workload runs the same program, even if the build changes it meanwhile.
cp "$G" "$scratch/Glyphrake"
G=$scratch/Glyphrake
cat "$jpegs"/* >/dev/null   # into the page cache: every run reads from memory
cores=$(nproc)
export G out GLYPHRAKE=$G

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
declare -A seconds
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
workload "exiftool -r -X -XMP-xmpTPg:all, one process for the folder" 1 \
  'exiftool -r -X -XMP-xmpTPg:all "$jpegs"'

for ((run = 0; run < runs; run++)); do
  for w in "${workloads[@]}"; do
    IFS='|' read -r label _ command <<<"$w"
    rm -rf "$out" && mkdir -p "$out"
    start=$(date +%s%N)
    eval "$command" >/dev/null 2>"$scratch/said" || { echo "throughput: '$label' failed:" >&2; tail -5 "$scratch/said" >&2; exit 1; }
    end=$(date +%s%N)
    seconds[$label]+="$(awk -v n=$((end - start)) 'BEGIN {printf "%.3f", n / 1e9}') "
  done
done

base=$(printf '%s\n' ${seconds["Glyphrake, one process at a time"]} | median)
echo "$files JPEGs, $cores cores, median of $runs runs"
echo
echo "| workload | at once | median (s) | files per second | vs one at a time |"
echo "|---|---|---|---|---|"
for w in "${workloads[@]}"; do
  IFS='|' read -r label at_once _ <<<"$w"
  m=$(printf '%s\n' ${seconds[$label]} | median)
  awk -v l="$label" -v a="$at_once" -v m="$m" -v f="$files" -v b="$base" \
    'BEGIN {printf "| %s | %s | %.2f | %.0f | %.2f |\n", l, a, m, f / m, b / m}'
done
