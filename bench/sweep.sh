#!/usr/bin/env bash
# Sweeps the release Glyphrake's cost for superlinear shapes, in two steps (results in bench/sweep/):
#   bash bench/sweep.sh rank    every input of the real-document corpus, the fuzz corpora and findings
#                               (fuzz/corpus/, fuzz/regressions/) and the shapes at scale 1: CPU time
#                               and peak memory, and the 20 worst inputs per kind by cost per KiB above
#                               a run on an empty file (rank.tsv, worst.txt)
#   bash bench/sweep.sh scale [pattern]
#                               each shape (or those whose name matches) of make_shapes (bench/MakeShapes.cpp: the repeated structures
#                               of the worst inputs and of the hostile rows) at 1, 2, 4 and 8 times its
#                               size: instructions (callgrind, the same on a busy machine), CPU time
#                               (median of 3) and peak memory, and the exponent of each fitted over the
#                               sizes (scale.tsv). An instruction exponent above 1.15 is a finding.
# GLYPHRAKE=<program> measures another build (an older one, for a before and after). Needs the release
# build (bash scripts/test.sh or scripts/demo.sh made it) and valgrind.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
step=${1:?step: rank or scale}
G=${GLYPHRAKE:-$top/build/tools/Glyphrake/Glyphrake}
B=$top/build
out=$top/bench/sweep
mkdir -p "$out"
cmake --build build --target run_cost make_shapes unpack_fuzz_input -j"$(nproc)" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run"

cost() { "$B/bench/run_cost" "$G" "$1" "$scratch/run"; }   # cpu_us peak_kib status

if [ "$step" = rank ]; then
  : > "$scratch/empty.dat"
  base=$(for i in 1 2 3 4 5; do cost "$scratch/empty.dat"; done | sort -n | sed -n 3p)
  baseCpu=$(cut -f1 <<<"$base"); baseRss=$(cut -f2 <<<"$base")
  echo "# run on an empty file: $baseCpu us CPU, $baseRss KiB peak" >&2
  {
    printf 'kind\tinput\tbytes\tcpu_us\tpeak_kib\tstatus\n'
    if [ -f third_party/corpus/manifest.tsv ]; then
      tail -n +2 third_party/corpus/manifest.tsv | cut -f3 | while read -r p; do
        f=third_party/corpus/$p
        printf 'corpus\t%s\t%s\t%s\n' "$p" "$(stat -c %s "$f")" "$(cost "$f")"
      done
    fi
    for kind in document folder; do
      for f in fuzz/corpus/$kind/* fuzz/regressions/$kind-*; do
        [ -f "$f" ] || continue
        rm -rf "$scratch/unpacked" && mkdir "$scratch/unpacked"
        doc=$("$B/samples/unpack_fuzz_input" "$kind" "$f" "$scratch/unpacked") || continue
        bytes=$(du -sb "$scratch/unpacked" | cut -f1)
        case $f in fuzz/regressions/*) k=regression ;; *) k=fuzz-$kind ;; esac
        printf '%s\t%s\t%s\t%s\n' "$k" "${f#fuzz/}" "$bytes" "$(cost "$doc")"
      done
    done
    rm -rf "$scratch/shapes" && mkdir "$scratch/shapes"
    "$B/bench/make_shapes" "$scratch/shapes" 1
    for f in "$scratch"/shapes/*; do
      printf 'shape\t%s\t%s\t%s\n' "${f##*/}" "$(stat -c %s "$f")" "$(cost "$f")"
    done
  } > "$out/rank.tsv"
  # Cost above the empty run per KiB (at least 1 KiB counted), CPU then memory: the 20 worst per kind.
  # An input within 10 ms and 4 MiB of the empty run costs what starting costs; ranking those would rank
  # the machine's noise, so they are only counted.
  awk -F'\t' -v bc="$baseCpu" -v br="$baseRss" 'NR > 1 && NF == 6 {
      kib = $3 / 1024; if (kib < 1) kib = 1
      printf "%s\t%.1f\t%.1f\t%s\t%d\t%d\t%d\t%s\t%d\t%d\n", $1, ($4 - bc) / kib, ($5 - br) / kib, $2, $3, $4, $5, $6,
             ($4 - bc > 10000), ($5 - br > 4096)
    }' "$out/rank.tsv" > "$scratch/per-kib"
  {
    for kind in $(cut -f1 "$scratch/per-kib" | sort -u); do
      echo "## $kind: $(awk -F'\t' -v k="$kind" '$1 == k' "$scratch/per-kib" | wc -l) inputs," \
           "$(awk -F'\t' -v k="$kind" '$1 == k && !$9 && !$10' "$scratch/per-kib" | wc -l) at start-up cost"
      for column in 2 3; do
        [ "$column" = 2 ] && what="CPU us per KiB" || what="peak KiB per KiB"
        echo "### 20 worst by $what (cpu_us/KiB, peak_kib/KiB, input, bytes, cpu_us, peak_kib, status)"
        awk -F'\t' -v k="$kind" -v c="$column" '$1 == k && (c == 2 ? $9 : $10)' "$scratch/per-kib" |
          sort -t$'\t' -k"$column","$column"gr | head -20 | cut -f2-8
      done
      echo
    done
  } > "$out/worst.txt"
  cat "$out/worst.txt"
  exit 0
fi
[ "$step" = scale ] || { echo "sweep: unknown step $step (rank or scale)" >&2; exit 2; }

# scale: instructions once per size (deterministic), CPU time and peak memory as the median of 3 runs made
# in turns over the sizes, so that the machine's load falls on every size alike. Each cost is taken
# above the same run on an empty file of the shape's name, and its exponent is the least-squares slope
# of log(cost) over log(size).
instructions() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$G" "$1" "$scratch/run/report.xml" 2>&1 \
                   >/dev/null | awk '/Collected/ {print $NF}'; rm -f "$scratch/run/report.xml"; }
median3() { sort -n | sed -n 2p; }
scales="1 2 4 8"
for s in $scales; do
  mkdir -p "$scratch/x$s" && "$B/bench/make_shapes" "$scratch/x$s" "$s"
done
mkdir -p "$scratch/empty"
{
  printf 'shape\tbytes_x1\tbytes_x8'
  for what in instr cpu_us peak_kib; do printf '\t%s_empty' "$what"; for s in $scales; do printf '\t%s_x%s' "$what" "$s"; done
                                        printf '\t%s_exponent' "$what"; done
  printf '\tverdict\n'
  for f in "$scratch"/x1/*; do
    shape=${f##*/}
    [[ $shape =~ ${2:-.} ]] || continue
    : > "$scratch/empty/$shape"
    row="$shape	$(stat -c %s "$f")	$(stat -c %s "$scratch/x8/$shape")"
    i=("$(instructions "$scratch/empty/$shape")"); for s in $scales; do i+=("$(instructions "$scratch/x$s/$shape")"); done
    declare -A runs=()
    for turn in 1 2 3; do
      for s in empty $scales; do
        [ "$s" = empty ] && p=$scratch/empty/$shape || p=$scratch/x$s/$shape
        runs[$s]+="$(cost "$p" | cut -f1,2)"$'\n'
      done
    done
    c=(); m=()
    for s in empty $scales; do
      c+=("$(printf '%s' "${runs[$s]}" | cut -f1 | median3)"); m+=("$(printf '%s' "${runs[$s]}" | cut -f2 | median3)")
    done
    unset runs
    for series in "${i[*]}" "${c[*]}" "${m[*]}"; do
      row+=$'\t'"${series// /$'\t'}"$'\t'"$(awk -v v="$series" -v s="$scales" 'BEGIN {
          n = split(v, c, " "); split(s, x, " "); sx = sy = sxx = sxy = 0
          for (k = 2; k <= n; ++k) { d = c[k] - c[1]; if (d <= 0) { print "-"; exit }
            lx = log(x[k - 1]); ly = log(d); sx += lx; sy += ly; sxx += lx * lx; sxy += lx * ly }
          m = n - 1; printf "%.2f", (m * sxy - sx * sy) / (m * sxx - sx * sx) }')"
    done
    verdict=$(awk -F'\t' '{ print ($9 != "-" && $9 > 1.15) ? "FINDING" : "linear" }' <<<"$row")
    printf '%s\t%s\n' "$row" "$verdict"
  done
} | tee "$out/scale.tsv"
