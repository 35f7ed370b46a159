#!/usr/bin/env bash
# Benchmarks both programs side by side with the tools a user would otherwise run, on a generated
# corpus (bench/corpus/, made once by make_corpus from a fixed seed). Each workload runs A and B in
# alternation; the table gives the median of each and the median of the A/B ratios of the pairs,
# plus A's peak memory (GNU time). Instructions per run (callgrind) come first: deterministic, so a change
# can be judged on a noisy machine. First, the start and end of one run side by side with a previous
# commit's build and the reference tools (bench/start-cost.sh: wall time, page faults, context switches).
# Usage: bash bench/run.sh [pairs, default 7] [previous commit, default 1137612]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
pairs=${1:-7}

bash scripts/setup.sh
bash bench/start-cost.sh 300 "${2:-1137612}"
. bench/prepare.sh
needPackages hyperfine exempi libimage-exiftool-perl time valgrind
needCorpus
corpus=bench/corpus
G=$top/build/tools/Glyphrake/Glyphrake
F=$top/build/tools/Forkmend/Forkmend
cd "$corpus"
scratch=$(mktemp -d -p .)
trap 'rm -rf "$scratch"' EXIT

cat small.jpg jpegs/* tail-* slugs-* fork-* attributes-* bomb-* packets-* >/dev/null   # into the page cache: every run reads from memory
now() { date +%s%N; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
peak() { # peak resident memory of one run, MiB
  local prep=$1 cmd=$2
  eval "$prep"
  /usr/bin/time -f %M -o "$scratch/peak" bash -c "$cmd" >/dev/null 2>&1
  awk 'END {printf "%.1f", $1/1024}' "$scratch/peak"   # the last line: GNU time may note a failed status first
}

# Instructions per run (instructions, bench/prepare.sh).
out=$scratch/out
mkdir -p "$out"
ia=$(instructions "$G" small.jpg "$out/i.xml"); ib=$(instructions exempi -x small.jpg)
echo "| instructions per run | A | B | A | B | A/B | goal |"
echo "|---|---|---|---|---|---|---|"
echo "| one 20 KB JPEG | Glyphrake | exempi -x | $ia | $ib | $(awk -v a="$ia" -v b="$ib" 'BEGIN {printf "%.2f", a/b}') |" \
     "A <= 2,000,000 |"
rm -rf "$out"
echo

echo "| workload | A | B | median A (ms) | median B (ms) | A/B | goal | peak A (MiB) |"
echo "|---|---|---|---|---|---|---|---|"
# row NAME N GOAL PREP_A CMD_A LABEL_A PREP_B CMD_B LABEL_B
row() {
  local name=$1 n=$2 goal=$3 prepA=$4 a=$5 labelA=$6 prepB=$7 b=$8 labelB=$9
  local ta=() tb=() s e
  for ((i = 0; i < n; i++)); do
    eval "$prepA"; s=$(now); eval "$a" >/dev/null 2>&1 || true; e=$(now); ta+=($((e - s)))
    eval "$prepB"; s=$(now); eval "$b" >/dev/null 2>&1 || true; e=$(now); tb+=($((e - s)))
  done
  local ma mb ratio
  ma=$(printf '%s\n' "${ta[@]}" | median | awk '{printf "%.1f", $1/1e6}')
  mb=$(printf '%s\n' "${tb[@]}" | median | awk '{printf "%.1f", $1/1e6}')
  ratio=$(for ((i = 0; i < n; i++)); do echo "${ta[i]} ${tb[i]}" | awk '{print $1/$2}'; done | median |
    awk '{printf "%.2f", $1}')
  echo "| $name | $labelA | $labelB | $ma | $mb | $ratio | $goal | $(peak "$prepA" "$a") |"
}

clean="rm -rf $out; mkdir -p $out"
row "one 20 KB JPEG" $((pairs * 4)) "<= 0.8" "$clean" "$G small.jpg $out/r.xml" Glyphrake \
    "" "exempi -x small.jpg" "exempi -x"
row "one 20 KB JPEG" "$pairs" ">= 10" \
    "" "exiftool -XMP:all small.jpg" "exiftool -XMP:all" "$clean" "$G small.jpg $out/r.xml" Glyphrake
row "1,000 JPEGs, a process each" "$pairs" "<= 0.8" \
    "$clean" "for f in jpegs/*.jpg; do $G \$f $out/\${f#jpegs/}.xml; done" Glyphrake \
    "" "for f in jpegs/*.jpg; do exempi -x \$f; done" "exempi -x"
row "1,000 JPEGs, a process each" 1 ">= 10" \
    "" "for f in jpegs/*.jpg; do exiftool -XMP:all \$f; done" "exiftool -XMP:all" \
    "$clean" "for f in jpegs/*.jpg; do $G \$f $out/\${f#jpegs/}.xml; done" Glyphrake
row "packet at the end of 100 MiB" "$pairs" "<= 0.5" "$clean" "$G tail-100M.bin $out/r.xml" Glyphrake \
    "" "exempi -x tail-100M.bin" "exempi -x"
row "packet at the end of 1 GiB" "$pairs" "<= 0.5" "$clean" "$G tail-1G.bin $out/r.xml" Glyphrake \
    "" "exempi -x tail-1G.bin" "exempi -x"
row "16 MiB of empty packets" 3 "< 1" "$clean" "$G packets-16M.dat $out/r.xml" Glyphrake \
    "" "exempi -x packets-16M.dat" "exempi -x"
row "10,000 vs 1,000 records" "$pairs" "8 to 12" "$clean" "$G slugs-10000.xmp $out/r.xml" "Glyphrake 10,000" \
    "$clean" "$G slugs-1000.xmp $out/r.xml" "Glyphrake 1,000"
row "container, 100 MiB data fork" "$pairs" "<= 1.1" "$clean" "$F fork-100M.as $out/r" Forkmend \
    "$clean" "cp fork-100M.as $out/c" cp
row "container, 1 GiB data fork" "$pairs" "<= 1.1" "$clean" "$F fork-1G.as $out/r" Forkmend \
    "$clean" "cp fork-1G.as $out/c" cp
# Hostile inputs: exempi -x runs Debian's toolkit as it was before our patches.
row "50,000 attributes on one element" 1 "near-linear" "$clean" "$G attributes-50000.xmp $out/r.xml" Glyphrake \
    "" "exempi -x attributes-50000.xmp" "exempi -x"
echo "| (exempi -x peak, MiB) | | | | | | | $(peak "" "exempi -x attributes-50000.xmp") |"
row "1 MB SWF bomb (1 GiB of zeros)" 3 "tens of MiB" "$clean" "$G bomb-1G.swf $out/r.xml" Glyphrake \
    "" "exempi -x bomb-1G.swf" "exempi -x"
echo "| (exempi -x peak, MiB) | | | | | | | $(peak "" "exempi -x bomb-1G.swf") |"
row "200,000 vs 50,000 attributes" "$pairs" "< 2 s, about 4" "$clean" "$G attributes-200000.xmp $out/r.xml" \
    "Glyphrake 200,000" "$clean" "$G attributes-50000.xmp $out/r.xml" "Glyphrake 50,000"
row "Forkmend /dev/zero" "$pairs" "at once, < 8 MiB" "$clean" "$F /dev/zero $out/r" Forkmend "" "true" true
row "4 GiB resource fork (sparse)" "$pairs" "< 32 MiB" "$clean" "$F resource-4G.as $out/r" Forkmend "" "true" true
row "4 GiB Finder-info entry (sparse)" "$pairs" "< 32 MiB" "$clean" "$F finderinfo-4G.as $out/r" Forkmend "" "true" true
echo
echo "peak memory, 1,000 records: $(peak "$clean" "$G slugs-1000.xmp $out/r.xml") MiB;" \
     "10,000 records: $(peak "$clean" "$G slugs-10000.xmp $out/r.xml") MiB"
eval "$clean"
/usr/bin/time -f "%e %M" -o "$scratch/nested" "$G" nested-10000.xmp "$out/r.xml" >/dev/null 2>&1 || true
echo "hostile packet, arrays nested 10,000 deep: $(awk '{printf "%.1f s, peak %.0f MiB", $1, $2/1024}' "$scratch/nested")," \
     "report $(stat -c %s "$out/r.xml" | awk '{printf "%.0f MiB", $1/1048576}')"
eval "$clean"
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo)," \
     "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(df -T . | awk 'NR==2 {print $2}')"
