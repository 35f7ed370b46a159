#!/usr/bin/env bash
# recipes/tree-inventory.sh as a user runs it (installed beside GlyphrakeTree on the PATH), against one
# plain GlyphrakeTree run over the same input ("cd <input> && GlyphrakeTree . <output>"): status.tsv
# (less the seconds), fonts.tsv and records.tsv must be equal, the reports byte for byte, the summary's
# counts the same, the input untouched, nothing left of the work area.
#   test_tree_inventory.sh sshlogin-local|sshlogin-transfer <GlyphrakeTree> <make_recipe_fixtures> <source folder>
# The trees have several top-level folders (one of a name GlyphrakeTree must escape: tab, backslash, a
# byte of no UTF-8 character, a C1 control), entries directly in the input folder between them in name
# order (documents, a link, a fifo), failing documents (249 and 250) and fonts whose order depends on
# escaped bytes (tab and C1 sort before letters, their escapes after). sshlogin-local runs a table of
# cases through ":" (this machine); sshlogin-transfer runs the whole tree with --transfer through two
# logins served by a stand-in for ssh, as test_font_inventory.sh does.
set -euo pipefail
form=$1 tree=$2 fixtures=$3 source=$4
for tool in parallel rsync setpriv; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
. "$(dirname "$0")/checks.sh"

bin=$work/bin
mkdir "$bin"
cp "$tree" "$bin/GlyphrakeTree"
cp "$source/recipes/tree-inventory.sh" "$bin/"
# Plays a GlyphrakeTree that fails for two folders: no parser process (6), and stopped by SIGTERM (143).
cat >"$bin/GlyphrakeTree-failing" <<'EOF'
#!/bin/sh
case $1 in
  ./B) echo "ERROR: could not start the parser processes: played" >&2; exit 6 ;;
  ./camera) exit 143 ;;
esac
exec GlyphrakeTree "$@"
EOF
chmod 755 "$bin"/*

weird=$'we\tird\\\xff\xc2\x85'
# The whole tree: <folder> [without B and camera]
make_tree() {
  local in=$1
  mkdir -p "$in/A/sub" "$in/A b" "$in/B" "$in/$weird" "$in/empty" "$in/camera"
  "$fixtures" jpeg "$in/a.jpg" SampleSans-Regular SampleSans-Bold
  "$fixtures" jpeg "$in/A/sub/x.jpg" SampleSans-Regular
  printf 'no metadata here\n' >"$in/A/notes.txt"
  "$fixtures" packet "$in/A b/q.pdf" $'Tab\tName' TabZ $'C1\xc2\x80Name' C1zz SampleSans-Bold
  "$fixtures" packet "$in/B/p.pdf" $'Tab\tName' TabZ $'C1\xc2\x80Name' C1zz
  "$fixtures" slug-not-array "$in/B/catalogue.pdf" Ghost-Regular
  "$fixtures" jpeg "$in/$weird/"$'w\x01 .jpg' SampleSans-Regular Mono-Regular
  "$fixtures" packet "$in/camera/IMG_0001.nef" Camera-Regular
  printf 'loose text\n' >"$in/A.txt"
  "$fixtures" jpeg "$in/"$'z\\loose.jpg' Mono-Regular
  "$fixtures" slug-not-array "$in/broken.pdf" Ghost-Regular
  ln -s nowhere "$in/link"
  ln -s A "$in/A link"
  mkfifo "$in/fifo"
  if [ "${2:-}" = without ]; then rm -rf "$in/B" "$in/camera"; fi
  chmod -R a+rX "$in"
}
snapshot() { (cd "$1" && find . -print0 | LC_ALL=C sort -z | xargs -0 stat -c '%n %F %s %Y %a %i' &&
              find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum 2>&1); }

environment=(PATH="$bin:/usr/bin:/bin" LANG=C.UTF-8 SHELL=/bin/bash)
for name in ASAN_OPTIONS UBSAN_OPTIONS; do
  [ -z "${!name:-}" ] || environment+=("$name=${!name}")
done
# as <user> <command...>: root as it is, nobody through setpriv, both with a clean environment.
as() {
  local user=$1; shift
  if [ "$user" = root ]; then
    env -i HOME="$work/home-root" USER=root "${environment[@]}" "$@"
  else
    env -i HOME="$work/home-nobody" USER=nobody "${environment[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
  fi
}
mkdir "$work/home-root" "$work/home-nobody"
chown nobody:nogroup "$work/home-nobody"

# compare <case> <recipe output> <reference output> <exit status>; $work/changes: a sed script of the
# status lines the recipe writes otherwise than a plain run.
compare() {
  local name=$1 got=$2 ref=$3
  expect "$name: status.tsv less the seconds" "$(cut -f1,3- "$ref/status.tsv" | sed -f "$work/changes")" \
    "$(cut -f1,3- "$got/status.tsv")"
  for table in fonts.tsv records.tsv; do
    expect "$name: $table" "$(cat "$ref/$table")" "$(cat "$got/$table")"
  done
  diff -r "$ref/reports" "$got/reports" >"$work/diff" 2>&1 || fail "$name: reports differ"$'\n'"$(cat "$work/diff")"
  local holds=(fonts.tsv records.tsv reports status.tsv)
  # The work area stays only when a job ended badly, for its outputs to be looked at.
  [ "$4" -lt 2 ] || holds+=(tree-inventory.work)
  expect "$name: what the output folder holds" "$(printf '%s\n' "${holds[@]}")" "$(ls -A "$got")"
}

# run_case <case> <user> <expected status> <input> <reference input> [VARIABLE=value...]: the recipe over
# <input>, GlyphrakeTree over <reference input>; the recipe's standard error is left in $work/messages.
run_case() {
  local name=$1 user=$2 expected=$3 in=$4 ref_in=$5; shift 5
  local out=$work/out-$cases ref=$work/ref-$cases
  cases=$((cases + 1))
  mkdir -p "$out" "$ref"
  chown "$user" "$out" "$ref"
  local before status
  before=$(snapshot "$in")
  set +e
  as "$user" env "$@" bash -c 'tree-inventory.sh "$@" >"$0/summary" 2>"$0/messages"' "$out" \
    "${arguments[@]}" "$in" "$out/tables"
  status=$?
  as "$user" bash -c 'cd "$1" && GlyphrakeTree . "$2" >"$3" 2>/dev/null' run "$ref_in" "$ref/tables" "$ref/summary"
  set -e
  cp "$out/messages" "$work/messages"
  expect "$name: exit status" "$expected" "$status"
  [ "$status" = "$expected" ] || { echo "--- messages"; cat "$out/messages"; }
  compare "$name" "$out/tables" "$ref/tables" "$expected"
  # A changed line is a document that was not read: one fewer document and failure, one more skipped.
  expect "$name: the summary's counts" \
    "$(awk -v changed="$(wc -l <"$work/changes")" '
         /^(documents|failures):/ { $2 -= changed } /^skipped:/ { $2 += changed } NR <= 6' "$ref/summary")" \
    "$(sed -n 2,7p "$out/summary")"
  expect "$name: the input tree is as it was" "$before" "$(snapshot "$in")"
}
cases=0
: >"$work/changes"

if [ "$form" = sshlogin-transfer ]; then
  remote_home=$work/remote-home
  mkdir "$remote_home"
  # What sshd does with "ssh [options] host [--] command...": the words joined, run by the login shell
  # in the home folder, with a fresh environment (nothing of the caller's comes along).
  cat >"$bin/ssh" <<EOF
#!/bin/bash
host=
while [ \$# -gt 0 ]; do
  case \$1 in
    --) shift; break ;;
    -[bcDEeFIiJLlmOoPpQRSWw]) shift 2 ;;
    -*) shift ;;
    *) [ -z "\$host" ] || break; host=\$1; shift ;;
  esac
done
cd "$remote_home" && exec env -i HOME="$remote_home" PATH=/usr/bin:/bin SHELL=/bin/bash USER=root LOGNAME=root \
  ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} bash -c "\$*"
EOF
  chmod 755 "$bin/ssh"
  arguments=(--sshlogin 2/machine-a,2/machine-b --transfer)
  make_tree "$work/in"
  # The other machines have the program elsewhere than on their PATH: GLYPHRAKETREE names it there.
  run_case "whole tree, --transfer" root 1 "$work/in" "$work/in" PARALLEL_SSH="$bin/ssh" GLYPHRAKETREE="$bin/GlyphrakeTree"
  [ -z "$(ls -A "$remote_home")" ] || fail "left behind on the other machines: $(cd "$remote_home" && find . | head)"
else
  arguments=(--sshlogin :)
  make_tree "$work/in"
  run_case "whole tree" root 1 "$work/in" "$work/in"
  # What it says on standard error: the jobs' own lines, the paths relative to the input folder.
  for line in "./B/catalogue.pdf: Indexing applied to non-array" "./broken.pdf: Indexing applied to non-array" \
              "./camera/IMG_0001.nef: Could not open input file: ./camera/IMG_0001.nef" \
              "./link: symbolic link, not followed"; do
    grep -qxF -- "$line" "$work/messages" || fail "whole tree: message missing: $line"
  done

  # As an ordinary account: the root's files directly in the input folder cannot be hard-linked into
  # the work area (protected hard links), so they are copied; one private to root can be neither, and
  # says so in its line (a plain run's 249 is the open failing). A private file in a folder is read in
  # place, and fails as in the plain run.
  mkdir "$work/in-nobody"
  make_tree "$work/in-nobody"
  "$fixtures" jpeg "$work/in-nobody/secret.jpg" Secret-Regular
  "$fixtures" jpeg "$work/in-nobody/A/secret.jpg" Secret-Regular
  chmod 600 "$work/in-nobody/secret.jpg" "$work/in-nobody/A/secret.jpg"
  printf '%s\n' 's/^249\tsecret\.jpg\t.*/-\tsecret.jpg\tnot read: could not be linked or copied into the work area/' \
    >"$work/changes"
  run_case "as nobody" nobody 1 "$work/in-nobody" "$work/in-nobody"
  : >"$work/changes"

  # Folders only, every document read: no loose entry, and status 0.
  mkdir -p "$work/in-clean/one/deeper" "$work/in-clean/two"
  "$fixtures" jpeg "$work/in-clean/one/deeper/a.jpg" SampleSans-Regular
  "$fixtures" packet "$work/in-clean/two/b.pdf" SampleSans-Regular SampleSans-Bold
  run_case "folders only" root 0 "$work/in-clean" "$work/in-clean"

  # Without --sshlogin: this machine, as with ":".
  mkdir "$work/in-empty"
  arguments=()
  run_case "empty input, no --sshlogin" root 0 "$work/in-empty" "$work/in-empty"
  arguments=(--sshlogin :)

  # Two jobs end badly: the worst status, a line for each, the other jobs merged, the work area kept.
  mkdir "$work/in-rest"
  make_tree "$work/in-rest" without
  run_case "failing jobs" root 143 "$work/in" "$work/in-rest" GLYPHRAKETREE=GlyphrakeTree-failing
  out=$work/out-$((cases - 1))
  for line in "tree-inventory: GlyphrakeTree ended with status 6 on : for $work/in/B" \
              "tree-inventory: GlyphrakeTree ended with status 143 on : for $work/in/camera" \
              "ERROR: could not start the parser processes: played" \
              "tree-inventory: the tables lack what those jobs did not give; their outputs are in $out/tables/tree-inventory.work"; do
    grep -qxF -- "$line" "$work/messages" || fail "failing jobs: message missing: $line"
  done

  # Wrong calls, refused before any job: <status> <message> <arguments...>
  mkdir "$work/exists" && touch "$work/a-file"
  while IFS='|' read -r status message call; do
    eval "set -- $call"
    set +e
    said=$(as root tree-inventory.sh "$@" 2>&1)
    got=$?
    set -e
    expect "call $call" "$status $message" "$got $said"
  done <<EOF
2|tree-inventory: not a folder: $work/a-file|"$work/a-file" "$work/new"
3|tree-inventory: $work/exists exists already; the output goes into a new folder|"$work/in" "$work/exists"
4|tree-inventory: the output folder must lie outside $work/in|"$work/in" "$work/in/A/new"
2|tree-inventory: --transfer copies folders to other machines; name them (and this one) by ssh logins, not ':'|--transfer "$work/in" "$work/new"
2|usage: tree-inventory.sh [--sshlogin LOGINS [--transfer]] <input-folder> <output-folder>|"$work/in"
EOF
  [ ! -e "$work/new" ] && [ ! -e "$work/in/A/new" ] || fail "a refused call left an output folder"
fi

finish "tree inventory ($form)"
