#!/usr/bin/env bash
# ForkmendTree over a tree shaped like an unzipped Mac archive (make_mac_tree: <files> files of 16 to 24 KB
# in nested folders, a header as macOS writes it for each file and folder under __MACOSX/), side by side in
# one run with the recipe (recipes/restore-macosx.sh, on a fresh copy each time: it changes the tree in
# place), cp -a of the same tree, and cp -a of ForkmendTree's restored/ (the same output copied from a tree
# that has it: what writing it costs); then ForkmendTree and cp -a over the same files with each header
# beside its file (a folder a Mac wrote to). All on the same CPUs (taskset), the best of <runs> rounds in
# which each command has its turn, first on the file system of /var/tmp, then on an XFS image (a loop
# file), where copies are clones. Each row: wall time, files per second (the tree's files, headers
# included), CPU time, page faults and context switches of all its processes, and the largest process's
# peak (GNU time). Then, on /var/tmp's file system only, ForkmendTree's parent's peak memory (VmHWM,
# sampled) and its time over trees of empty files of 10,000 to <largest> entries.
#   bash bench/forkmend-tree.sh [files, default 10000] [runs, default 3] [largest, default 1000000] [CPUs, default 0,1]
# Needs a build (bash scripts/setup.sh) and root (the XFS image is mounted); installs time, attr and xfsprogs
# if they are missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
files=${1:-10000}
runs=${2:-3}
largest=${3:-1000000}
cpus=${4:-0,1}

build=$top/build
for program in tools/ForkmendTree/ForkmendTree tools/Forkmend/Forkmend bench/make_mac_tree; do
  [ -x "$build/$program" ] || { echo "forkmend-tree: no $program; run bash scripts/setup.sh first" >&2; exit 1; }
done
. bench/prepare.sh
needPackages time attr xfsprogs
# On a disk, outside the work tree: /tmp may be a tmpfs, which holds no user attributes.
scratch=$(mktemp -d -p /var/tmp forkmend-tree.XXXXXX)
xfs=$scratch/xfs
cleanup() {
  if mountpoint -q "$xfs"; then umount "$xfs"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# Copies: every row runs the same programs, even if the build changes them meanwhile.
cp "$build/tools/ForkmendTree/ForkmendTree" "$build/tools/Forkmend/Forkmend" "$build/bench/make_mac_tree" \
   recipes/restore-macosx.sh "$scratch/"
T=$scratch/ForkmendTree
F=$scratch/Forkmend
recipe=$scratch/restore-macosx.sh

# timed LABEL COMMAND...: runs the command on the CPUs, appends "<wall s> <CPU s> <page faults> <context
# switches> <peak KiB>" to results[LABEL]. GNU time counts every process the command waited for.
declare -A results
timed() {
  local label=$1 start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -f '%U %S %F %R %w %c %M' -o "$scratch/time" taskset -c "$cpus" "$@" >"$scratch/said" 2>&1 ||
    { echo "forkmend-tree: '$label' failed:" >&2; tail -5 "$scratch/said" >&2; exit 1; }
  end=$(date +%s%N)
  results[$label]+=$(awk -v wall=$((end - start)) \
    'END {printf "%.3f %.2f %d %d %d", wall / 1e9, $1 + $2, $3 + $4, $5 + $6, $7}' "$scratch/time")$'\n'
}
best() { printf '%s' "${results[$1]}" | sort -g | head -1; }

# attributes FOLDER: every entry's extended attributes, an entry a line, sorted; __MACOSX left out (the
# recipe leaves it in place).
attributes() {
  (cd "$1" && getfattr -R -d -m - -e hex . 2>/dev/null) | awk '
    /^# file: / {
      if (entry != "" && !macosx) print entry
      entry = substr($0, 9); macosx = entry ~ /(^|\/)__MACOSX(\/|$)/; next }
    /=/ { entry = entry " " $0 }
    END { if (entry != "" && !macosx) print entry }' | LC_ALL=C sort
}

# rounds WHERE: the trees made in WHERE, then the rounds. The first round checks that the recipe and both
# forms leave the same attributes, and keeps ForkmendTree's restored/ for the row that copies it: the same
# output, from a tree that has it already.
rounds() {
  local where=$1 round
  # "<n> files, <m> folders, <k> headers": the tree's files are the n files and the k headers.
  tree_files=$("$scratch/make_mac_tree" "$where/macosx" "$files" macosx | awk '{print $1 + $5}')
  "$scratch/make_mac_tree" "$where/beside" "$files" beside >/dev/null
  sync
  for ((round = 0; round < runs; round++)); do
    rm -rf "$where/out" && sync
    timed "ForkmendTree" "$T" "$where/macosx" "$where/out"
    if [ "$round" = 0 ]; then
      attributes "$where/out/restored" >"$scratch/restored"
      mv "$where/out/restored" "$where/result"
    fi
    rm -rf "$where/out" "$where/copy" && cp -a "$where/macosx" "$where/copy" && sync
    timed "the recipe, in place on a copy" env FORKMEND="$F" bash "$recipe" "$where/copy"
    if [ "$round" = 0 ] && ! attributes "$where/copy" | cmp -s - "$scratch/restored"; then
      echo "forkmend-tree: the recipe and ForkmendTree left different attributes" >&2; exit 1
    fi
    rm -rf "$where/copy" && sync
    timed "cp -a" cp -a "$where/macosx" "$where/out"
    rm -rf "$where/out" && sync
    timed "cp -a of ForkmendTree's restored/" cp -a "$where/result" "$where/out"
    rm -rf "$where/out" && sync
    timed "ForkmendTree, headers beside their files" "$T" "$where/beside" "$where/out"
    if [ "$round" = 0 ] && ! attributes "$where/out/restored" | cmp -s - "$scratch/restored"; then
      echo "forkmend-tree: the two forms left different attributes" >&2; exit 1
    fi
    rm -rf "$where/out" && sync
    timed "cp -a, headers beside their files" cp -a "$where/beside" "$where/out"
  done
  rm -rf "$where/out" "$where/macosx" "$where/beside" "$where/result"
}

# table FS: a row per command, from the best of its rounds: files per second of the tree restored (not
# for the copy of the output), the recipe's time over the row's (the __MACOSX form), the row's time over
# cp -a's of the same tree.
table() {
  local label recipe_s cp_s beside_cp_s row base
  recipe_s=$(best "the recipe, in place on a copy" | cut -d' ' -f1)
  cp_s=$(best "cp -a" | cut -d' ' -f1)
  beside_cp_s=$(best "cp -a, headers beside their files" | cut -d' ' -f1)
  for label in "ForkmendTree" "the recipe, in place on a copy" "cp -a" "cp -a of ForkmendTree's restored/" \
               "ForkmendTree, headers beside their files" "cp -a, headers beside their files"; do
    row=$(best "$label")
    case $label in *beside*) base=$beside_cp_s ;; *) base=$cp_s ;; esac
    awk -v fs="$1" -v l="$label" -v n="$tree_files" -v r="$recipe_s" -v c="$base" -v row="$row" 'BEGIN {
      split(row, v, " ")
      printf "| %s | %s | %.3f | %s | %s | %.2f | %.2f | %s | %s | %.1f |\n", fs, l, v[1],
        (l ~ /restored/ ? "" : sprintf("%.0f", n / v[1])), (l ~ /beside|restored/ ? "" : sprintf("%.1f", r / v[1])),
        v[1] / c, v[2], v[3], v[4], v[5] / 1024 }'
  done
}

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
     "$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo); runs on CPUs $cpus (taskset -c $cpus);" \
     "$files files of 16-24 KB, best of $runs"
echo "ForkmendTree: built $(date -r "$build/tools/ForkmendTree/ForkmendTree" '+%F %T'), HEAD $(git log -1 --format=%h)"
echo
echo "| file system | run | seconds | files per second | the recipe's time over this | time over cp -a's |" \
     "CPU (s) | page faults | context switches | peak (MiB) |"
echo "|---|---|---|---|---|---|---|---|---|---|"
ext4=$(df -T "$scratch" | awk 'NR == 2 {print $2}')
rounds "$scratch"
table "$ext4"

results=()
mkdir "$xfs"
truncate -s $(( 4 * 1024 * 1024 * 1024 + files * 64 * 1024 )) "$scratch/xfs.img"
mkfs.xfs -q -m reflink=1 "$scratch/xfs.img"
mount -o loop "$scratch/xfs.img" "$xfs"
rounds "$xfs"
table "xfs (reflink)"
umount "$xfs"
rm -f "$scratch/xfs.img"

# The scale: trees of empty files (a header each, 4 KiB), about 2.03 entries a file.
# measure ENTRIES: a row of the scale table, from a run over a tree of about ENTRIES entries.
measure() {
  local tree=$scratch/scale out=$scratch/scale-out pid start end peak=0 decoder=0 child value
  "$scratch/make_mac_tree" "$tree" $(( $1 * 1000 / 2033 )) macosx 0 >/dev/null
  sync
  start=$(date +%s%N)
  taskset -c "$cpus" "$T" "$tree" "$out" >"$scratch/summary" 2>"$scratch/said" &
  pid=$!
  # Until it ends (a zombie still answers kill -0); VmHWM only grows, so its last sample is the peak.
  while grep -qs '^State:[[:space:]]*[^Z]' "/proc/$pid/status"; do
    value=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    peak=${value:-$peak}
    for child in $(cat "/proc/$pid/task/$pid/children" 2>/dev/null); do
      value=$(awk '/^VmRSS/ {print $2}' "/proc/$child/status" 2>/dev/null || true)
      [ "${value:-0}" -le "$decoder" ] || decoder=$value
    done
    sleep 0.1
  done
  wait "$pid" ||
    { echo "forkmend-tree: ForkmendTree failed over $1 entries:" >&2; tail -5 "$scratch/said" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v ms=$(( (end - start) / 1000000 )) -v p="$peak" -v d="$decoder" '/^entries:/ {
    printf "| %d | %.1f | %.0f | %.1f | %.1f | %.1f |\n", $2, ms / 1000, $2 / (ms / 1000), ms * 1000 / $2,
      p / 1024, d / 1024 }' \
    "$scratch/summary"
  rm -rf "$tree" "$out"
}
echo
echo "| entries (empty files, __MACOSX headers) | seconds | entries per second | microseconds an entry |" \
     "parent's peak, VmHWM (MiB) | largest decoder, RSS (MiB) |"
echo "|---|---|---|---|---|---|"
for entries in $(printf '%s\n' 10000 100000 "$largest" | awk -v most="$largest" '$1 <= most' | sort -nu); do
  # A million entries take about 5 GB (the headers and the attribute blocks of the copies) and 1.5 M inodes.
  free_kib=$(df --output=avail -k "$scratch" | tail -1)
  free_inodes=$(df --output=iavail "$scratch" | tail -1)
  if (( free_kib < entries * 6 || free_inodes < entries * 2 )); then
    echo "| $entries | (skipped: $(df -h --output=avail "$scratch" | tail -1 | tr -d ' ') free) | | | | |"
  else
    measure "$entries"
  fi
done
echo
echo "command: bash bench/forkmend-tree.sh $files $runs $largest $cpus"
