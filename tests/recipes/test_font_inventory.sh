#!/usr/bin/env bash
# recipes/font-inventory.sh as a user runs it: installed beside the program on the PATH, as an ordinary
# account (nobody), over a tree holding documents that list fonts, a raw camera file the toolkit refuses
# (250), a document whose records stop the program half-way through its report (249), another account's
# private file (0600, and a private folder: unreadable to this user, as root could read them all), and a
# document for which the program fails to start (255, played by a wrapper: the status that stops a plain
# xargs batch). Checks the reports tree, every file's status in the log, the messages and the counts.
#   test_font_inventory.sh parallel|xargs|sshlogin-local|sshlogin-transfer <Glyphrake> <make_recipe_fixtures> <source folder>
# sshlogin-transfer plays the other machines with a stand-in for ssh that runs the command as sshd would
# (the login shell, a fresh environment, in a home folder of its own), so that parallel's copies there and
# back (rsync) really happen, without a daemon.
set -euo pipefail
form=$1 glyphrake=$2 fixtures=$3 source=$4
for tool in parallel xmlstarlet rsync setpriv; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
. "$(dirname "$0")/checks.sh"

# The programs as installed: the recipe and Glyphrake on the PATH. The wrapper plays a program that
# cannot start its toolkit for one document; every other run is the real one.
bin=$work/bin
mkdir "$bin"
cp "$glyphrake" "$bin/Glyphrake.real"
cp "$source/recipes/font-inventory.sh" "$bin/"
cat >"$bin/Glyphrake" <<'EOF'
#!/bin/sh
case $1 in */stop.jpg) echo "ERROR: Could not initialize toolkit!" >&2; exit 255 ;; esac
exec "$(dirname "$0")/Glyphrake.real" "$@"
EOF
chmod 755 "$bin"/*

in=$work/in
mkdir -p "$in/Projects/Spring 2026" "$in/camera" "$in/broken" "$in/private" "$in/locked"
"$fixtures" jpeg "$in/brochure.jpg" SampleSans-Regular SampleSans-Bold
"$fixtures" jpeg "$in/Projects/Spring 2026/poster final.jpg" SampleSans-Regular 'Quill&Co-Italic'
# The same font twice in one list counts once for the document.
"$fixtures" packet "$in/Projects/Spring 2026/flyer.pdf" SampleSans-Regular SampleSans-Bold SampleSans-Regular
"$fixtures" jpeg "$in/Projects/-draft.jpg" Mono-Regular
printf 'no metadata here\n' >"$in/Projects/notes.txt"
"$fixtures" packet "$in/camera/IMG_0001.nef" Camera-Regular
"$fixtures" slug-not-array "$in/broken/catalogue.pdf" Ghost-Regular
"$fixtures" jpeg "$in/Projects/stop.jpg" Stop-Regular
"$fixtures" jpeg "$in/private/diary.jpg" Secret-Regular
"$fixtures" jpeg "$in/locked/inside.jpg" Locked-Regular
chmod -R a+rX "$in"
chmod 600 "$in/private/diary.jpg"
chmod 700 "$in/locked"
snapshot() { (cd "$in" && find . -print0 | sort -z | xargs -0 stat -c '%n %s %Y %a' &&
              find . -type f -print0 | sort -z | xargs -0 sha256sum 2>&1); }
before=$(snapshot)

home=$work/home out=$work/out remote_home=$work/remote-home
mkdir "$home" "$out" "$remote_home"
chown nobody:nogroup "$home" "$out" "$remote_home"
environment=(HOME="$home" PATH="$bin:/usr/bin:/bin" LANG=C.UTF-8 USER=nobody LOGNAME=nobody SHELL=/bin/bash)
for name in ASAN_OPTIONS UBSAN_OPTIONS; do
  [ -z "${!name:-}" ] || environment+=("$name=${!name}")
done
as_user() { env -i "${environment[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }

arguments=()
case $form in
  parallel) log_name=reports.joblog ;;
  xargs) arguments=(--xargs) log_name=reports.status ;;
  sshlogin-local) arguments=(--sshlogin :) log_name=reports.joblog ;;
  sshlogin-transfer)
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
cd "$remote_home" && exec env -i HOME="$remote_home" PATH=/usr/bin:/bin SHELL=/bin/bash USER=nobody LOGNAME=nobody \
  ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} bash -c "\$*"
EOF
    chmod 755 "$bin/ssh"
    # The other machines have the program elsewhere than on their PATH: GLYPHRAKE names it there.
    environment+=(PARALLEL_SSH="$bin/ssh" GLYPHRAKE="$bin/Glyphrake")
    arguments=(--sshlogin 2/machine-a,2/machine-b --transfer) log_name=reports.joblog ;;
  *) echo "unknown form $form"; exit 2 ;;
esac

set +e
as_user bash -c 'cd "$1" && shift && font-inventory.sh "$@" >counts 2>messages' run "$out" "${arguments[@]}" "$in" reports
status=$?
set -e
expect "exit status (some documents failed)" 1 "$status"
echo "--- messages"; cat "$out/messages"

expect "counts: the fontName of each list, once per document, failed documents left out" \
  "$(printf '3\tSampleSans-Regular\n2\tSampleSans-Bold\n1\tMono-Regular\n1\tQuill&Co-Italic')" "$(cat "$out/counts")"

# Every file's status, from the log: parallel's job log (the path is the command's first argument, shell
# quoted) or the xargs form's "<status><TAB><quoted path>" lines.
statuses=$(
  if [ "$form" = xargs ]; then
    while IFS=$'\t' read -r s quoted; do eval "path=$quoted"; printf '%s %s\n' "$s" "$path"; done <"$out/$log_name"
  else
    REPORTS=reports   # the local forms' command names the report by it
    tail -n +2 "$out/$log_name" | while IFS=$'\t' read -r _ _ _ _ _ _ s _ command; do
      eval "set -- ${command%%;*}"; printf '%s %s\n' "$s" "$2"
    done
  fi | LC_ALL=C sort -k2)
# A file another account keeps private: the toolkit cannot open it here (249); on another machine it
# never arrives, as rsync cannot read it either, so the program finds nothing (250).
private_status=249
[ "$form" != sshlogin-transfer ] || private_status=250
expect "statuses in $log_name" "$(LC_ALL=C sort -k2 <<EOF
0 ./brochure.jpg
0 ./Projects/Spring 2026/poster final.jpg
0 ./Projects/Spring 2026/flyer.pdf
0 ./Projects/-draft.jpg
0 ./Projects/notes.txt
250 ./camera/IMG_0001.nef
249 ./broken/catalogue.pdf
255 ./Projects/stop.jpg
$private_status ./private/diary.jpg
EOF
)" "$statuses"

messages=$(cat "$out/messages")
for line in "ERROR: Could not open input file: ./camera/IMG_0001.nef" "ERROR: Indexing applied to non-array" \
            "ERROR: Could not initialize toolkit!" \
            "font-inventory: 9 documents, 5 reports, 4 failed (exit statuses in $out/$log_name)" \
            "font-inventory: some folders could not be listed (see find's messages above)"; do
  grep -qxF -- "$line" <<<"$messages" || fail "message missing: $line"
done
# find quotes the name as the locale has it.
grep -qE "^find: .(\./|$in/\./)locked.: Permission denied$" <<<"$messages" || fail "find's word on the private folder"
if [ "$form" = sshlogin-transfer ]; then
  grep -qxF "parallel: Warning: $in/./private/diary.jpg is not readable and will not be transferred." <<<"$messages" ||
    fail "parallel's word on the private file"
else
  grep -qxF "ERROR: Host_IO::Open, file permission error" <<<"$messages" || fail "the private file's message"
fi

# The reports: one per document that was read whole, at its mirrored path, each what the program
# writes when run by hand on that document (a failed run's report, cut short, is not left behind).
expect "reports" "$(LC_ALL=C sort <<'EOF'
./brochure.jpg.xml
./Projects/Spring 2026/poster final.jpg.xml
./Projects/Spring 2026/flyer.pdf.xml
./Projects/-draft.jpg.xml
./Projects/notes.txt.xml
EOF
)" "$(cd "$out/reports" && find . -type f | LC_ALL=C sort)"
mkdir "$work/by-hand" && chown nobody:nogroup "$work/by-hand"
while IFS= read -r -d '' report; do
  document=${report%.xml}
  by_hand=$work/by-hand/$(printf '%s' "$document" | tr '/ ' '__')
  as_user bash -c 'cd "$1" && Glyphrake.real "$2" "$3" >/dev/null' run "$in" "$document" "$by_hand" ||
    fail "$document by hand"
  cmp -s "$by_hand" "$out/reports/$report" || fail "report of $document differs from a run by hand"
  xmlstarlet val -q "$out/reports/$report" || fail "report of $document is not well-formed"
done < <(cd "$out/reports" && find . -type f -print0)
expect "fonts list of brochure.jpg" "$(printf 'SampleSans-Regular\nSampleSans-Bold')" \
  "$(xmlstarlet sel -T -t -m '/document/Fonts/*/li' -v fontName -n "$out/reports/brochure.jpg.xml")"

expect "the input tree is as it was" "$before" "$(snapshot)"
[ -z "$(ls -A "$remote_home")" ] || fail "left behind on the other machines: $(cd "$remote_home" && find . | head)"

# A second run into the same reports folder, or one into the input folder, is refused before any work.
if [ "$form" = parallel ]; then
  set +e
  refused=$(as_user bash -c 'cd "$1" && font-inventory.sh "$2" reports 2>&1' run "$out" "$in"); s1=$?
  inside=$(env -i "${environment[@]}" bash -c 'font-inventory.sh "$1" "$1/reports" 2>&1' run "$in"); s2=$?
  set -e
  expect "existing reports folder" "2 font-inventory: reports exists already; the reports go into a new folder" "$s1 $refused"
  expect "reports inside the input" "2 font-inventory: the reports folder must lie outside $in" "$s2 $inside"
  [ ! -e "$in/reports" ] || fail "a reports folder was left in the input"
fi

finish "font inventory ($form)"
