#!/usr/bin/env bash
# Sweeps the release Glyphrake's cost, in two steps (results in bench/sweep/):
#   bash bench/sweep.sh rank    every input of the real-document corpus, the fuzz corpora and findings
#                               (fuzz/corpus/, fuzz/regressions/) and every shape at 1, 2, 4 and 8 times
#                               its size: CPU time and peak memory (rank.tsv); the capacity rule checked
#                               for each (rule.tsv), the inputs above it and the five worst per MiB
#                               (rule.txt); the 20 worst inputs per kind by cost per KiB (worst.txt)
#   bash bench/sweep.sh scale [pattern]
#                               each shape (or those whose name matches) of make_shapes (bench/MakeShapes.cpp: the repeated structures
#                               of the worst inputs and of the hostile rows) at 1, 2, 4 and 8 times its
#                               size: instructions (callgrind, the same on a busy machine), CPU time
#                               (median of 3) and peak memory, and the exponent of each fitted over the
#                               sizes (scale.tsv). An instruction exponent above 1.15 is a finding.
# The capacity rule: a document costs at most 1 s of CPU and 64 MiB of peak memory per MiB above a run
# on an empty file. A compressed document (gzip, as .svgz; a compressed SWF) counts at its expanded size.
# Each run may cost 25 ms and 4 MiB more than that, whatever its size: the first use of a format's code
# faults its pages in (300-400 more page faults than the empty run, 25-40 us each on the VM measured), and
# a document nested to the 512-element cap has its fonts list indented 250 levels deep (about 20 ms and
# 2.5 MiB). An input above the rule is run twice more and judged by the median of the three. The step
# ends with status 1 when an input is above the rule.
# GLYPHRAKE=<program> measures another build (an older one, for a before and after, or a wrapper running
# another tool on its first argument: GLYPHRAKE=bench/exempi-x.sh measures `exempi -x`). Needs the release
# build (bash scripts/test.sh or scripts/demo.sh made it); installs valgrind and exempi if missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
G=$(realpath "${GLYPHRAKE:-$top/build/tools/Glyphrake/Glyphrake}")
cd "$top"
step=${1:?step: rank or scale}
B=$top/build
out=$top/bench/sweep
mkdir -p "$out"
. bench/prepare.sh
needPackages valgrind exempi
cmake --build build --target run_cost make_shapes unpack_fuzz_input -j"$(nproc)" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run"

cost() { "$B/bench/run_cost" "$G" "$1" "$scratch/run"; }   # cpu_us peak_kib status

# The bytes a document counts for under the rule: a gzip file's expanded size, a compressed SWF's declared
# size (the toolkit expands at most that), any other file's size.
countedBytes() {
  local magic
  magic=$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')
  case $magic in
    1f8b*) gzip -dc <"$1" 2>/dev/null | wc -c ;;
    435753) od -An -tu4 -j4 -N4 "$1" | tr -d ' ' ;;
    *) stat -c %s "$1" ;;
  esac
}
export -f countedBytes

# The rule as awk judges a row of kind, input, counted bytes, cpu_us, peak_kib (fields 1-5 from start):
# true when the row is above it.
aboveRule='function above(b, c, p) { return (c - bc > 1e6 * b / 1048576 + 25000) || (p - br > 65536 * b / 1048576 + 4096) }'

# rule <rank.tsv> <scratch>: each row of rank.tsv judged by the rule, with its cost per MiB; an input above
# it is measured twice more and the median of the three decides. Columns: verdict, kind, input, counted
# bytes, cpu_us, peak_kib, status, CPU s per MiB and peak MiB per MiB above the empty run. Inputs are found
# again by kind and name: shapes are made again at their scale, fuzz inputs unpacked.
rule() {
  awk -F'\t' -v OFS='\t' -v bc="$baseCpu" -v br="$baseRss" "$aboveRule"'
      NR > 1 && NF == 6 { print (above($3, $4, $5) ? "again" : "once"), $0 }' "$1" |
  while IFS=$'\t' read -r measured kind input bytes cpu peak status; do
    if [ "$measured" = again ]; then
      f=$(placed "$kind" "$input" "$2")
      runs=$(printf '%s\t%s\n' "$cpu" "$peak"; for i in 1 2; do cost "$f" | cut -f1,2; done)
      cpu=$(cut -f1 <<<"$runs" | sort -n | sed -n 2p); peak=$(cut -f2 <<<"$runs" | sort -n | sed -n 2p)
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$kind" "$input" "$bytes" "$cpu" "$peak" "$status"
  done |
  awk -F'\t' -v OFS='\t' -v bc="$baseCpu" -v br="$baseRss" "$aboveRule"' {
      mib = $3 / 1048576
      perCpu = mib > 0 ? ($4 - bc) / 1e6 / mib : 0; perPeak = mib > 0 ? ($5 - br) / 1024 / mib : 0
      print (above($3, $4, $5) ? "above" : "within"), $0, sprintf("%.3f", perCpu), sprintf("%.1f", perPeak) }'
}

# The path of a rank.tsv input, made again where it was made for the run.
placed() {
  case $1 in
    corpus) echo "third_party/corpus/$2" ;;
    shape) local s=${2%%/*}; mkdir -p "$3/again/$s"
           [ -e "$3/again/$s/${2#*/}" ] || "$B/bench/make_shapes" "$3/again/$s" "${s#x}"
           echo "$3/again/$2" ;;
    *) local kind=document; [[ $2 == *folder* ]] && kind=folder
       rm -rf "$3/unpacked" && mkdir "$3/unpacked"
       "$B/samples/unpack_fuzz_input" "$kind" "fuzz/$2" "$3/unpacked" ;;
  esac
}

# report <rule.tsv>: the inputs above the rule, then the five worst per MiB by CPU and by memory among the
# inputs whose cost is above that fixed allowance.
report() {
  echo "# rule: at most 1 s of CPU and 64 MiB of peak memory per MiB above an empty run ($baseCpu us, $baseRss KiB)"
  echo "# $(grep -c '^above' "$1" || true) of $(wc -l <"$1") inputs above the rule"
  grep '^above' "$1" || true
  for column in 8 9; do
    [ "$column" = 8 ] && what="CPU s per MiB" || what="peak MiB per MiB"
    echo "## five worst by $what (verdict, kind, input, counted bytes, cpu_us, peak_kib, status, s/MiB, MiB/MiB)"
    awk -F'\t' -v bc="$baseCpu" -v br="$baseRss" -v c="$column" \
        '(c == 8 && $5 - bc > 25000) || (c == 9 && $6 - br > 4096)' "$1" | sort -t$'\t' -k"$column","$column"gr | head -5
  done
}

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
        printf 'corpus\t%s\t%s\t%s\n' "$p" "$(countedBytes "$f")" "$(cost "$f")"
      done
    fi
    for kind in document folder; do
      for f in fuzz/corpus/$kind/* fuzz/regressions/$kind-*; do
        [ -f "$f" ] || continue
        rm -rf "$scratch/unpacked" && mkdir "$scratch/unpacked"
        doc=$("$B/samples/unpack_fuzz_input" "$kind" "$f" "$scratch/unpacked") || continue
        bytes=$(find "$scratch/unpacked" -type f -print0 | xargs -0r -n1 bash -c 'countedBytes "$0"' | awk '{ s += $1 } END { print s + 0 }')
        case $f in fuzz/regressions/*) k=regression ;; *) k=fuzz-$kind ;; esac
        printf '%s\t%s\t%s\t%s\n' "$k" "${f#fuzz/}" "$bytes" "$(cost "$doc")"
      done
    done
    for s in 1 2 4 8; do
      rm -rf "$scratch/shapes" && mkdir "$scratch/shapes"
      "$B/bench/make_shapes" "$scratch/shapes" "$s"
      for f in "$scratch"/shapes/*; do
        printf 'shape\t%s\t%s\t%s\n' "x$s/${f##*/}" "$(countedBytes "$f")" "$(cost "$f")"
      done
    done
  } > "$out/rank.tsv"
  rule "$out/rank.tsv" "$scratch" > "$out/rule.tsv"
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
  report "$out/rule.tsv" | tee "$out/rule.txt"
  ! grep -q '^above' "$out/rule.txt"
  exit
fi
[ "$step" = scale ] || { echo "sweep: unknown step $step (rank or scale)" >&2; exit 2; }

# scale: instructions once per size (deterministic), CPU time and peak memory as the median of 3 runs made
# in turns over the sizes, so that the machine's load falls on every size alike. Each cost is taken
# above the same run on an empty file of the shape's name, and its exponent is the least-squares slope
# of log(cost) over log(size).
instructionsOf() { instructions "$G" "$1" "$scratch/run/report.xml"; rm -f "$scratch/run/report.xml"; }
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
    i=("$(instructionsOf "$scratch/empty/$shape")"); for s in $scales; do i+=("$(instructionsOf "$scratch/x$s/$shape")"); done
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
