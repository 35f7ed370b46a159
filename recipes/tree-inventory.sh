#!/usr/bin/env bash
# Font inventory of a folder tree on one machine or several: GlyphrakeTree once per top-level folder of
# <input-folder>, and once for the entries directly in it, as GNU parallel jobs (--sshlogin), then the
# jobs' outputs merged into <output-folder> as one GlyphrakeTree run over the whole input writes it.
# recipes/README.md explains it.
#
#   tree-inventory.sh [--sshlogin LOGINS [--transfer]] <input-folder> <output-folder>
#
#   --sshlogin LOGINS   the machines, as GNU parallel's --sshlogin takes them, each seeing the input and
#                       the output folder at the same paths (a shared file system); ":" is this machine,
#                       the default
#   --transfer          with --sshlogin: each job's folder is copied to the machine that runs it and its
#                       output copied back (rsync over ssh), no shared file system needed
#
# GLYPHRAKETREE names the program (default: GlyphrakeTree on the PATH, of every machine). <output-folder>
# gets reports/, status.tsv, fonts.tsv and records.tsv, as "cd <input-folder> && GlyphrakeTree . <output>"
# writes them. Standard output: the counts, as GlyphrakeTree ends. Exit status: 0 when every job ended 0,
# 1 when one ended 1 (documents failed or entries skipped), otherwise the worst status a job ended with;
# before any job: 2 for a wrong call or an input that is no folder, 3 when the output folder exists, 4
# when it lies inside the input folder, 5 when it cannot be created.
set -uo pipefail
me=tree-inventory
started=$(date +%s.%N)

usage() {
  echo "usage: $me.sh [--sshlogin LOGINS [--transfer]] <input-folder> <output-folder>" >&2
  exit 2
}
logins=: transfer=0
while [ $# -gt 0 ]; do
  case $1 in
    --sshlogin) [ $# -ge 2 ] || usage; logins=$2; shift 2 ;;
    --transfer) transfer=1; shift ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# = 2 ] || usage
# parallel neither copies to nor from ":" (it runs there in place), so a transfer needs real logins.
if [ "$transfer" = 1 ] && [[ ",$logins," =~ ,([0-9]+/)?:, ]]; then
  echo "$me: --transfer copies folders to other machines; name them (and this one) by ssh logins, not ':'" >&2
  exit 2
fi
[ -d "$1" ] || { echo "$me: not a folder: $1" >&2; exit 2; }
[ ! -e "$2" ] && [ ! -L "$2" ] || { echo "$me: $2 exists already; the output goes into a new folder" >&2; exit 3; }
in=$(realpath -- "$1")
OUT=$(realpath -m -- "$2")
case $OUT/ in
  "${in%/}"/*) echo "$me: the output folder must lie outside $1" >&2; exit 4 ;;
esac
mkdir -- "$OUT" || exit 5
export GLYPHRAKETREE=${GLYPHRAKETREE:-GlyphrakeTree}
# Here, at least, the program should be there: otherwise every job would fail alike (127).
if [ "$logins" = : ] && ! command -v "$GLYPHRAKETREE" >/dev/null; then
  rmdir -- "$OUT"; echo "$me: $GLYPHRAKETREE not found (set GLYPHRAKETREE or the PATH)" >&2; exit 2
fi

# The work area, beneath the output folder: in (a link to the input folder), loose (the entries directly
# in the input folder, linked or copied), out/<job number> (each job's output), jobs (the jobs' folders,
# NUL-separated, in job order: loose first, then the top-level folders in the order of their names).
WORK=$OUT/tree-inventory.work
mkdir -p -- "$WORK/out" "$WORK/loose" && ln -s -- "$in" "$WORK/in" && cd -- "$WORK" || exit 5
: >unstaged
(cd -- "$in" && find . -mindepth 1 -maxdepth 1 -printf '%P\0') | LC_ALL=C sort -z >entries
[ "${PIPESTATUS[0]}" = 0 ] || { echo "$me: cannot list $1" >&2; rm -rf -- "$OUT"; exit 2; }
printf '%s\0' "$WORK/./loose" >jobs
while IFS= read -r -d '' name; do
  if [ -d "$in/$name" ] && [ ! -L "$in/$name" ]; then
    printf '%s\0' "$WORK/./in/$name" >>jobs
  # A hard link is the entry itself (a link, a fifo too); a copy where linking is not allowed.
  elif ! ln -P -- "$in/$name" "loose/$name" 2>/dev/null &&
       ! cp -PR --preserve=mode,timestamps -- "$in/$name" "loose/$name"; then
    rm -rf -- "loose/$name"
    printf '%s\0' "$name" >>unstaged
  fi
done <entries

# One job, run in the work area (here, or its copy on the other machine): GlyphrakeTree on a top-level
# folder from within the input folder, so that its documents are named ./<folder>/..., or on the loose
# entries from within their folder, named ./<name>, as a run over the whole input names them.
tree_job() {
  local work=$PWD
  mkdir -p out || return 5
  case $1 in
    loose) cd loose && "$GLYPHRAKETREE" . "$work/out/$2" >/dev/null ;;
    in/*) cd in && "$GLYPHRAKETREE" "./${1#in/}" "$work/out/$2" >/dev/null ;;
  esac
}
export -f tree_job

# One job at a time per machine: GlyphrakeTree reads with a parser process per CPU by itself.
if [ "$transfer" = 1 ]; then
  # Each job's folder goes to the run's folder beneath the login's home, as in/<folder> or loose (the
  # /./ tells rsync which part to recreate there; the link "in" arrives as a real folder), and its output
  # comes back to out/<job number> here. The job removes its folder once read; the run's folder goes at
  # the end. The names on rsync's command lines are the recipe's own (the run's folder, out/<number>):
  # the input's names travel in rsync's file list, spaces and all.
  workdir=.tree-inventory-$(date +%Y%m%d%H%M%S)-$$
  parallel -0 --jobs 1 --joblog joblog --sshlogin "$logins" --env tree_job --env GLYPHRAKETREE \
    --workdir "$workdir" --rpl '{rel} s:^.*?/\./::' --transferfile {} --return out/{#} \
    'tree_job {rel} {#}; s=$?; rm -rf -- {rel}; exit $s' <jobs
  ran=$?
  parallel --nonall --sshlogin "$logins" rm -rf "$workdir"
else
  parallel -0 --jobs 1 --joblog joblog --sshlogin "$logins" --env tree_job --env GLYPHRAKETREE --workdir . \
    --rpl '{rel} s:^.*?/\./::' 'tree_job {rel} {#}' <jobs
  ran=$?
fi

# The jobs' statuses: 0 and 1 are GlyphrakeTree's own verdicts on the documents; any other is told.
worst=0
# parallel's own status counts the failed jobs (up to 100); above 101 it failed itself.
[ "$ran" -le 101 ] || { echo "$me: parallel failed (status $ran)" >&2; worst=$ran; }
number=0
while IFS= read -r -d '' job; do
  number=$((number + 1))
  case $job in
    */./loose) what="the entries directly in $in" ;;
    *) what=$(printf '%q' "$in/${job#*/./in/}") ;;
  esac
  status=$(awk -F'\t' -v n="$number" 'NR > 1 && $1 == n { print ($8 != 0 ? 128 + $8 : $7) " on " $2 }' joblog)
  if [ -z "$status" ]; then
    echo "$me: no job ran for $what" >&2; [ "$worst" -ge 2 ] || worst=2
  elif [ "${status%% *}" -ge 2 ]; then
    echo "$me: GlyphrakeTree ended with status $status for $what" >&2
    [ "${status%% *}" -le "$worst" ] || worst=${status%% *}
  elif [ ! -f "out/$number/status.tsv" ]; then
    echo "$me: the output for $what did not come back" >&2; [ "$worst" -ge 5 ] || worst=5
  fi
done <jobs

# The reports: the loose job's into reports/, each folder's under its name (unless the folder could not
# be listed: GlyphrakeTree then makes no reports folder for it).
mkdir -p "$OUT/reports"
number=0
while IFS= read -r -d '' job; do
  number=$((number + 1))
  [ -d "out/$number/reports" ] || continue
  case $job in
    */./loose) find "out/$number/reports" -mindepth 1 -maxdepth 1 -exec mv -t "$OUT/reports" -- {} + ;;
    *) awk -F'\t' 'NR == 2 { exit $3 == "." }' "out/$number/status.tsv" &&
         mv -T -- "out/$number/reports" "$OUT/reports/${job#*/./in/}" ;;
  esac
done <jobs

# What the tables' fields are: GlyphrakeTree escapes \, tab and newline as \\, \t and \n, and every
# byte a terminal would take for a control (C0, DEL, C1, bytes of no UTF-8 character) as \ooo. key()
# gives a field's bytes as they were, in hex: sorting those sorts the fields bytewise, as GlyphrakeTree
# does; escape() escapes a name as GlyphrakeTree does, for the top-level folders' names.
table_functions='
function setup(   i) { for (i = 1; i < 256; i++) byte[sprintf("%c", i)] = i }
function hex(s,   i, out) {
  for (i = 1; i <= length(s); i++) out = out sprintf("%02x", byte[substr(s, i, 1)])
  return out
}
function key(s,   i, c, out) {
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    if (c != "\\") { out = out sprintf("%02x", byte[c]); continue }
    c = substr(s, ++i, 1)
    if (c == "t") out = out "09"
    else if (c == "n") out = out "0a"
    else if (c == "\\") out = out "5c"
    else { out = out sprintf("%02x", c * 64 + substr(s, i + 1, 1) * 8 + substr(s, i + 2, 1)); i += 2 }
  }
  return out
}
function octal(b) { return sprintf("\\%03o", b) }
function escape(s,   i, j, n, b, c, size, low, high, ok, out) {
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1); b = byte[c]
    if (c == "\\") { out = out "\\\\"; continue }
    if (c == "\t") { out = out "\\t"; continue }
    if (c == "\n") { out = out "\\n"; continue }
    if (b < 32 || b == 127) { out = out octal(b); continue }
    if (b < 128) { out = out c; continue }
    # A UTF-8 character: its length and the range of its second byte by its first.
    size = 0; low = 128; high = 191
    if (b >= 194 && b <= 223) size = 2
    else if (b >= 224 && b <= 239) { size = 3; if (b == 224) low = 160; if (b == 237) high = 159 }
    else if (b >= 240 && b <= 244) { size = 4; if (b == 240) low = 144; if (b == 244) high = 143 }
    ok = size > 0 && i + size - 1 <= length(s)
    for (j = 1; ok && j < size; j++) {
      n = byte[substr(s, i + j, 1)]
      ok = j == 1 ? n >= low && n <= high : n >= 128 && n <= 191
    }
    if (!ok) { out = out octal(b); continue }
    n = byte[substr(s, i + 1, 1)]
    if (b == 194 && n <= 159) out = out octal(b) octal(n)
    else out = out substr(s, i, size)
    i += size - 1
  }
  return out
}
BEGIN { setup() }'

# status.tsv: the lines of every job in the order of a run over the whole input, which is the order of
# the top-level names, then each job's own order; a folder's lines get its name in front of theirs.
# Sorted by the name's bytes (hex) and the line's number in its job.
LC_ALL=C awk "$table_functions"'
BEGIN {
  RS = "\0"
  while ((getline job < "jobs") > 0) jobs[++count] = job
  while ((getline name < "unstaged") > 0)
    print hex(name) " 0\t-\t-\t" escape(name) "\tnot read: could not be linked or copied into the work area"
  RS = "\n"
  for (number = 1; number <= count; number++) {
    top = jobs[number]; sub(/^.*\/\.\/in\//, "", top); loose = jobs[number] ~ /\/\.\/loose$/
    file = "out/" number "/status.tsv"
    for (line = 0; (getline row < file) > 0; line++) {
      if (line == 0) { if (!header++) print "\t" row; continue }
      split(row, field, "\t")
      if (loose) {
        print key(field[3]) " " sprintf("%012d", line) "\t" row
        continue
      }
      document = field[3] == "." ? escape(top) : escape(top) "/" field[3]
      print hex(top) " " sprintf("%012d", line) "\t" field[1] "\t" field[2] "\t" document "\t" field[4]
    }
    close(file)
  }
}' | LC_ALL=C sort -t$'\t' -k1,1 | cut -f2- >"$OUT/status.tsv"

# fonts.tsv and records.tsv: the documents of equal lines summed, most used first, then by the fields'
# bytes.
for table in fonts.tsv records.tsv; do
  LC_ALL=C awk -v table="$table" "$table_functions"'
  BEGIN {
    RS = "\0"
    while ((getline job < "jobs") > 0) count++
    RS = "\n"
    for (number = 1; number <= count; number++) {
      file = "out/" number "/" table
      for (line = 0; (getline row < file) > 0; line++) {
        if (line == 0) { if (!header++) print "H\t\t" row; continue }
        tab = index(row, "\t")
        documents[substr(row, tab + 1)] += substr(row, 1, tab - 1)
      }
      close(file)
    }
    for (fields in documents) {
      n = split(fields, field, "\t")
      sortkey = key(field[1])
      for (i = 2; i <= n; i++) sortkey = sortkey " " key(field[i])
      print "R\t" sortkey "\t" documents[fields] "\t" fields
    }
  }' | LC_ALL=C sort -t$'\t' -k1,1 -k3,3nr -k2,2 | cut -f3- >"$OUT/$table"
done

# The counts, as GlyphrakeTree gives them for its run.
documents=$(awk -F'\t' 'NR > 1 && $1 != "-"' "$OUT/status.tsv" | wc -l)
failures=$(awk -F'\t' 'NR > 1 && $1 != "-" && $1 != "0"' "$OUT/status.tsv" | wc -l)
skipped=$(awk -F'\t' 'NR > 1 && $1 == "-"' "$OUT/status.tsv" | wc -l)
echo "jobs: $number"
echo "documents: $documents"
echo "reports: $(find "$OUT/reports" -type f -printf . | wc -c)"
echo "failures: $failures"
echo "skipped: $skipped"
echo "fonts: $(awk 'END { print NR - 1 }' "$OUT/fonts.tsv")"
echo "records: $(awk 'END { print NR - 1 }' "$OUT/records.tsv")"
echo "elapsed: $(echo "$started $(date +%s.%N)" | awk '{ printf "%.3f", $2 - $1 }') s"

cd -- "$OUT" || exit 5
if [ "$worst" -ge 2 ]; then
  echo "$me: the tables lack what those jobs did not give; their outputs are in $WORK" >&2
  exit "$worst"
fi
rm -rf -- "$WORK"
[ "$failures" = 0 ] && [ "$skipped" = 0 ] || exit 1
