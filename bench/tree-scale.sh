#!/usr/bin/env bash
# GlyphrakeTree at scale: the writing process's peak memory over trees of 10,000 and 1,000,000 entries
# (empty files; hard links to small JPEGs of the benchmark corpus), which must not grow with the tree, the
# time per document, which must stay flat, and one parser's memory over 100,000 documents, which must not
# grow with the documents it has read. Trees are made in folders of 1,000 entries under a scratch folder
# (removed at the end); a JPEG is linked once per folder, at most 1,000 times (ext4 allows 65,000).
#   bash bench/tree-scale.sh [largest, default 1000000]
# Each run is sampled every 0.2 s from /proc: VmHWM of the writing process, VmRSS of its parsers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
largest=${1:-1000000}
T=$top/build/tools/GlyphrakeTree/GlyphrakeTree
[ -x "$T" ] && [ -x build/bench/make_corpus ] || { echo "tree-scale: no build; run bash scripts/setup.sh first" >&2; exit 1; }
. bench/prepare.sh
needCorpus
jpegs=$top/bench/corpus/jpegs
scratch=$(mktemp -d -p "$top/bench/corpus")
trap 'rm -rf "$scratch"' EXIT

# make_tree KIND COUNT: KIND empty (empty files) or jpeg (hard links), COUNT entries, 1,000 per folder.
# A JPEG folder links each of the corpus's 1,000 JPEGs once; the others are hard-linked copies of it, so
# that a million entries cost a thousand processes, not a million.
make_tree() {
  local kind=$1 count=$2 tree=$scratch/$1-$2 folders i first
  folders=$(( (count + 999) / 1000 ))
  mkdir -p "$tree"
  first=$tree/0000
  mkdir "$first"
  if [ "$kind" = empty ]; then
    (cd "$first" && seq -f '%04g.dat' 0 999 | head -n "$count" | xargs touch)
  else
    (cd "$jpegs" && ls | grep '\.jpg$' | head -n "$count" | xargs ln -t "$first")
  fi
  for ((i = 1; i < folders; i++)); do
    local folder
    folder=$tree/$(printf '%04d' "$i")
    if (( count - i * 1000 >= 1000 )); then
      cp -al "$first" "$folder"
    else
      mkdir "$folder"
      (cd "$first" && ls | head -n $((count - i * 1000)) | xargs ln -t "$folder")
    fi
  done
  echo "$tree"
}

# measure TREE [PREFIX...]: runs the tree (with the prefix, e.g. taskset -c 0) and prints
# "<seconds> <documents per second> <writer peak MiB> <largest parser RSS MiB> <parser RSS first> <last>".
measure() {
  local tree=$1; shift
  local out=$scratch/out samples=$scratch/samples
  rm -rf "$out"; : >"$samples"
  local start end pid
  start=$(date +%s%N)
  "$@" "$T" "$tree" "$out" >"$scratch/summary" 2>/dev/null &
  pid=$!
  # Until it ends (a zombie still answers kill -0).
  while grep -qs '^State:[[:space:]]*[^Z]' "/proc/$pid/status"; do
    local writer parsers child
    writer=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    parsers=0
    for child in $(cat "/proc/$pid/task/$pid/children" 2>/dev/null); do
      parsers=$(awk -v p="$parsers" '/^VmRSS/ {print ($2 > p ? $2 : p)}' "/proc/$child/status" 2>/dev/null || echo "$parsers")
    done
    echo "${writer:-0} $parsers" >>"$samples"
    sleep 0.2
  done
  wait "$pid" || true
  end=$(date +%s%N)
  local documents
  documents=$(awk '/^documents:/ {print $2}' "$scratch/summary")
  awk -v s=$(( end - start )) -v n="$documents" '
    $1 > w { w = $1 } $2 > 0 { if (!f) f = $2; l = $2; if ($2 > p) p = $2 }
    END { printf "%.1f %.0f %.1f %.1f %.1f %.1f\n", s / 1e9, n / (s / 1e9), w / 1024, p / 1024, f / 1024, l / 1024 }' "$samples"
  rm -rf "$out"
}

echo "| tree | entries | seconds | documents per second | writing process peak (MiB) | largest parser RSS (MiB) |"
echo "|---|---|---|---|---|---|"
for kind in empty jpeg; do
  for count in 10000 "$largest"; do
    tree=$(make_tree "$kind" "$count")
    read -r seconds rate writer parser _ _ <<<"$(measure "$tree")"
    echo "| $kind | $count | $seconds | $rate | $writer | $parser |"
    rm -rf "$tree"
  done
done
echo
# One parser (taskset -c 0) over 100,000 JPEGs: its resident memory early in the run and at its end.
tree=$(make_tree jpeg 100000)
read -r seconds rate writer parser first last <<<"$(measure "$tree" taskset -c 0)"
echo "One parser over 100,000 JPEGs ($seconds s, $rate per second): resident $first MiB at the first sample," \
     "$last MiB at the last, $parser MiB at most; the writing process peaked at $writer MiB."
