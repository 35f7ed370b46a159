#!/usr/bin/env bash
# recipes/restore-macosx.sh on a zip archive laid out as macOS writes one: each file followed by its
# __MACOSX/<path>/._<name> header file (Finder info with its attribute block: quarantine, tags, a
# last-used date; a resource fork, or the empty resource map macOS writes for a file without one; dates on
# some, none on others, as most of macOS's header files have none), a folder's own header file, plus one
# header file whose file is not in the archive and two that Forkmend cannot read. The archive is built with
# Python's zipfile and unpacked with unzip, as a user would; the recipe runs with Forkmend on the PATH.
# Checks every attribute and time of every file, that no file's contents changed, the messages, and what
# --remove leaves of __MACOSX.
#   test_restore_macosx.sh <Forkmend> <make_recipe_fixtures> <source folder>
# Runs in the current folder (ctest gives it the build folder): /tmp may be a file system without user
# attributes.
set -euo pipefail
forkmend=$1 fixtures=$2 source=$3
for tool in unzip python3 getfattr setfattr; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

work=$(mktemp -d -p "$PWD" restore-macosx-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"
hex() { od -An -v -tx1 | tr -d ' \n'; }
zeros() { printf '0%.0s' $(seq "$1"); }

bin=$work/bin
mkdir "$bin"
cp "$forkmend" "$bin/Forkmend"
cp "$source/recipes/restore-macosx.sh" "$bin/"

# What macOS keeps for each file, as the hex the test expects back.
quarantine=$(printf '0083;65f1a2b3;Safari;8F1B2C3D-1111-2222-3333-444455556666' | hex)
red_tag=$(printf 'bplist00\241\001URed\n6\010\012' | hex)$(zeros 28)
blue_tag=$(printf 'bplist00\241\001VBlue\n4\010\012' | hex)$(zeros 28)
last_used=0b1f2e6600000000a0c1d21300000000
where_from=$(printf 'bplist00\242\001\002_\020\034https://example.com/todo.txt' | hex)
pdf_info=50444620707276770100$(zeros 44)
text_info=5445585474747874$(zeros 48)
movie_info=4d6f6f5654564f440000$(zeros 44)
folder_info=$(zeros 16)0400$(zeros 44)
empty_map=$("$fixtures" empty-fork)
own_fork=$(printf '\000\000\001\000\000\000\001\040\000\000\000\040\000\000\000\036 a resource fork of its own' | hex)

stage=$work/stage
mkdir -p "$stage/Notes" "$stage/__MACOSX/Notes" "$stage/__MACOSX/Gone"
head -c 200000 /dev/urandom >"$stage/Report.pdf"
"$fixtures" double "$stage/__MACOSX/._Report.pdf" --info "$pdf_info" \
  --attr com.apple.quarantine "$quarantine" --attr com.apple.metadata:_kMDItemUserTags "$red_tag" \
  --attr 'com.apple.lastuseddate#PS' "$last_used" --fork "$empty_map"
printf 'buy milk\n' >"$stage/Notes/todo.txt"
"$fixtures" double "$stage/__MACOSX/Notes/._todo.txt" --info "$text_info" \
  --attr com.apple.quarantine "$quarantine" --attr com.apple.metadata:kMDItemWhereFroms "$where_from" \
  --fork "$own_fork" --dates 1709634030 1735787045
printf 'a name with a space\n' >"$stage/Notes/with space é.txt"
"$fixtures" double "$stage/__MACOSX/Notes/._with space é.txt" --info "$text_info" \
  --attr com.apple.metadata:_kMDItemUserTags "$red_tag" --dates 1600000000 1600000500
"$fixtures" double "$stage/__MACOSX/._Notes" --info "$folder_info" \
  --attr com.apple.metadata:_kMDItemUserTags "$blue_tag" --dates 1700000000 1700000100
head -c 3000000 /dev/urandom >"$stage/Movie.mov"
"$fixtures" double "$stage/__MACOSX/._Movie.mov" --info "$movie_info" \
  --attr com.apple.quarantine "$quarantine" --fork "$empty_map" --dates 1500000000 1500000001
# A header file whose file the archive does not hold, and two Forkmend cannot read: another format, and
# one cut short.
"$fixtures" double "$stage/__MACOSX/Gone/._ghost.txt" --info "$text_info" --attr com.apple.quarantine "$quarantine"
printf 'kept as it is\n' >"$stage/broken.bin"
printf 'this is no header file at all\n' >"$stage/__MACOSX/._broken.bin"
printf 'cut short\n' >"$stage/short.txt"
"$fixtures" double "$work/whole" --info "$text_info" --attr com.apple.quarantine "$quarantine" --fork "$own_fork"
head -c 100 "$work/whole" >"$stage/__MACOSX/._short.txt"
# The archive's own times, older than any run, so that a time taken from the restore would show.
find "$stage" -exec touch -d '2023-06-01 12:00:00' {} +

# macOS's order: each entry, then its header file; folders as entries of their own.
python3 - "$stage" "$work/archive.zip" <<'EOF'
import sys, zipfile
stage, archive = sys.argv[1], sys.argv[2]
entries = ["Report.pdf", "__MACOSX/", "__MACOSX/._Report.pdf",
           "Notes/", "__MACOSX/._Notes", "Notes/todo.txt", "__MACOSX/Notes/", "__MACOSX/Notes/._todo.txt",
           "Notes/with space é.txt", "__MACOSX/Notes/._with space é.txt",
           "Movie.mov", "__MACOSX/._Movie.mov", "__MACOSX/Gone/", "__MACOSX/Gone/._ghost.txt",
           "broken.bin", "__MACOSX/._broken.bin", "short.txt", "__MACOSX/._short.txt"]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    for name in entries:
        z.write(stage + "/" + name.rstrip("/"), name)
EOF
out=$work/unzipped
unzip -q "$work/archive.zip" -d "$out"

companions=(Report.pdf Notes/todo.txt "Notes/with space é.txt" Notes Movie.mov broken.bin short.txt)
contents() { (cd "$out" && for f in "${companions[@]}"; do [ -d "$f" ] || sha256sum "$f"; done); }
times() { (cd "$out" && for f in "${companions[@]}"; do printf '%s %s\n' "$f" "$(stat -c '%X %Y %a' "$f")"; done); }
attributes() { getfattr -d -m '^user\.' -e hex --absolute-names "$1" 2>/dev/null | grep -v '^#' | sed '/^$/d' | sort; }
headers() { (cd "$out/__MACOSX" && find . | LC_ALL=C sort); }
unzipped_contents=$(contents)
unzipped_headers=$(headers)
[ "$(stat -c %Y "$out/Report.pdf")" = "$(date -d '2023-06-01 12:00:00' +%s)" ] || fail "unzip did not keep the archive's times"

expected_attributes() {
  case $1 in
    Report.pdf) printf '%s\n' "user.com.apple.FinderInfo=0x$pdf_info" "user.com.apple.ResourceFork=0x$empty_map" \
                  "user.com.apple.lastuseddate#PS=0x$last_used" "user.com.apple.metadata:_kMDItemUserTags=0x$red_tag" \
                  "user.com.apple.quarantine=0x$quarantine" ;;
    Notes/todo.txt) printf '%s\n' "user.com.apple.FinderInfo=0x$text_info" "user.com.apple.ResourceFork=0x$own_fork" \
                      "user.com.apple.metadata:kMDItemWhereFroms=0x$where_from" "user.com.apple.quarantine=0x$quarantine" ;;
    "Notes/with space é.txt") printf '%s\n' "user.com.apple.FinderInfo=0x$text_info" \
                                "user.com.apple.metadata:_kMDItemUserTags=0x$red_tag" ;;
    Notes) printf '%s\n' "user.com.apple.FinderInfo=0x$folder_info" "user.com.apple.metadata:_kMDItemUserTags=0x$blue_tag" ;;
    Movie.mov) printf '%s\n' "user.com.apple.FinderInfo=0x$movie_info" "user.com.apple.ResourceFork=0x$empty_map" \
                 "user.com.apple.quarantine=0x$quarantine" ;;
  esac | sort
}
# Access and modification times, and the mode: from the dates entry where there is one; as they were
# before the run where there is none (Report.pdf), and where nothing was restored.
expected_times() {
  printf '%s\n' "Report.pdf $(awk '$1 == "Report.pdf" { print $2, $3, $4 }' <<<"$before_times")" \
    "Notes/todo.txt 1735787045 1709634030 644" "Notes/with space é.txt 1600000500 1600000000 644" \
    "Notes 1700000100 1700000000 755" "Movie.mov 1500000001 1500000000 644" \
    "broken.bin $(awk '$1 == "broken.bin" { print $2, $3, $4 }' <<<"$before_times")" \
    "short.txt $(awk '$1 == "short.txt" { print $2, $3, $4 }' <<<"$before_times")"
}

check_restored() { # which run
  # Times first: reading a file can move its access time.
  expect "$1: times and modes" "$(expected_times)" "$(times)"
  for f in "${companions[@]}"; do
    expect "$1: attributes of $f" "$(expected_attributes "$f")" "$(attributes "$out/$f")"
  done
  expect "$1: contents of every file as unzipped" "$unzipped_contents" "$(contents)"
  [ -z "$(find "$out" -name '.restore-macosx.*')" ] || fail "$1: the temporary folder was left behind"
}

run_recipe() { # output-prefix [--remove]
  before_times=$(times)
  set +e
  env PATH="$bin:$PATH" bash -c 'restore-macosx.sh "$@"' run "${@:2}" "$out" >"$work/$1.out" 2>"$work/$1.err"
  echo $? >"$work/$1.status"
  set -e
  echo "--- $1: standard output"; cat "$work/$1.out"; echo "--- $1: standard error"; cat "$work/$1.err"
}
expected_errors() {
  LC_ALL=C sort <<EOF
restore-macosx: $out/Gone/ghost.txt is missing; $out/__MACOSX/Gone/._ghost.txt stays
restore-macosx: Forkmend could not restore $out/__MACOSX/._broken.bin (exit status 249: ERROR: Failed to decode the file.); $out/broken.bin is unchanged
restore-macosx: Forkmend could not restore $out/__MACOSX/._short.txt (exit status 249: ERROR: Failed to decode the file.); $out/short.txt is unchanged
EOF
}

run_recipe first
expect "first run: exit status" 1 "$(cat "$work/first.status")"
expect "first run: count" "restore-macosx: 5 restored, 3 not" "$(cat "$work/first.out")"
expect "first run: messages" "$(expected_errors)" "$(LC_ALL=C sort "$work/first.err")"
check_restored "first run"
expect "first run: __MACOSX is kept whole" "$unzipped_headers" "$(headers)"

# Again, removing what it restored: the same attributes and times, and only the header files that could
# not be restored stay.
run_recipe second --remove
expect "second run: exit status" 1 "$(cat "$work/second.status")"
expect "second run: count" "restore-macosx: 5 restored, 3 not" "$(cat "$work/second.out")"
expect "second run: messages" "$(expected_errors)" "$(LC_ALL=C sort "$work/second.err")"
check_restored "second run"
expect "second run: what stays of __MACOSX" "$(printf '%s\n' . ./._broken.bin ./._short.txt ./Gone ./Gone/._ghost.txt)" \
  "$(headers)"

# A tree whose every header file restores: status 0, and --remove takes __MACOSX away whole.
rm -rf "$out"/__MACOSX/Gone "$out"/__MACOSX/._broken.bin "$out"/__MACOSX/._short.txt
cp "$stage/__MACOSX/._Report.pdf" "$out/__MACOSX/"
run_recipe third --remove
expect "third run: exit status and count" "0 restore-macosx: 1 restored, 0 not" \
  "$(cat "$work/third.status") $(cat "$work/third.out")"
[ ! -e "$out/__MACOSX" ] || fail "third run: __MACOSX is still there"

finish "restore __MACOSX"
