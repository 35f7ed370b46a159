#!/usr/bin/env bash
# Font inventory of a folder tree: Glyphrake over every regular file beneath <input-folder>, one run per
# core at a time, the reports in <reports-folder> mirroring the input (in/a/b.pdf -> reports/a/b.pdf.xml);
# then, from the reports, in how many documents each font is used. recipes/README.md explains it.
#
#   font-inventory.sh [--xargs | --sshlogin LOGINS [--transfer]] <input-folder> <reports-folder>
#
#   (default)           GNU parallel; every file's exit status in <reports-folder>.joblog
#   --xargs             xargs -P instead; every file's exit status in <reports-folder>.status
#   --sshlogin LOGINS   GNU parallel across machines that see the same paths (a shared file system);
#                       ":" is this machine
#   --transfer          with --sshlogin: each document is copied to the machine that reads it and its
#                       report copied back (rsync over ssh), no shared file system needed
#
# GLYPHRAKE names the program (default: Glyphrake on the PATH, of every machine). Standard output: one
# line per font, "<documents><TAB><fontName>", most used first. Exit status 0 when every document got its
# report, 1 when one did not or a folder could not be listed, 2 for a wrong call.
set -uo pipefail
me=font-inventory

usage() {
  echo "usage: $me.sh [--xargs | --sshlogin LOGINS [--transfer]] <input-folder> <reports-folder>" >&2
  exit 2
}
form=parallel logins='' transfer=0
while [ $# -gt 0 ]; do
  case $1 in
    --xargs) form=xargs; shift ;;
    --sshlogin) [ $# -ge 2 ] || usage; logins=$2; shift 2 ;;
    --transfer) transfer=1; shift ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# = 2 ] || usage
{ [ "$form" = parallel ] || [ -z "$logins" ]; } && { [ "$transfer" = 0 ] || [ -n "$logins" ]; } || usage
# parallel neither copies to nor from ":" (it runs there in place), so a transfer needs real logins.
if [ "$transfer" = 1 ] && [[ ",$logins," =~ ,([0-9]+/)?:, ]]; then
  echo "$me: --transfer copies documents to other machines; name this one by its ssh login, not ':'" >&2
  exit 2
fi
[ -d "$1" ] || { echo "$me: not a folder: $1" >&2; exit 2; }
[ ! -e "$2" ] || { echo "$me: $2 exists already; the reports go into a new folder" >&2; exit 2; }
in=$(realpath -- "$1")
mkdir -p -- "$2" && REPORTS=$(realpath -- "$2") || exit 2
case $REPORTS/ in
  "$in"/*) rmdir -- "$REPORTS"; echo "$me: the reports folder must lie outside $1" >&2; exit 2 ;;
esac
export REPORTS GLYPHRAKE=${GLYPHRAKE:-Glyphrake}
# Here, at least, the program should be there: otherwise every file would fail alike (127).
if [ -z "$logins" ] && ! command -v "$GLYPHRAKE" >/dev/null; then
  rmdir -- "$REPORTS"; echo "$me: $GLYPHRAKE not found (set GLYPHRAKE or the PATH)" >&2; exit 2
fi

# One document: its report, or none when the run failed, as a failed run can leave a report cut short
# (247: what is there is not this run's, so it stays). Its folder is there already.
rake_one() {
  "$GLYPHRAKE" "$1" "$2" >/dev/null
  local s=$?
  [ $s = 0 ] || [ $s = 247 ] || rm -f -- "$2"
  return $s
}
export -f rake_one

# The reports' folders, made in one go rather than by each job: starting processes is what a batch of
# small files costs. (A transfer brings each report back with its folders.)
if [ "$transfer" = 0 ]; then
  (cd -- "$in" && find . -type d -print0 2>/dev/null) | (cd -- "$REPORTS" && xargs -0 mkdir -p --)
fi

if [ "$form" = xargs ]; then
  log=$REPORTS.status
  : >"$log"
  export STATUS_LOG=$log
  # The wrapper ends with printf's status, never the program's: GNU xargs abandons the whole batch when a
  # command exits 255. Lines of the log are appended whole, so parallel runs do not mix them.
  cd -- "$in" && find . -type f -print0 |
    xargs -0 -r -n 1 -P "$(nproc)" bash -c \
      'rake_one "$1" "$REPORTS/$1.xml"; printf "%s\t%q\n" "$?" "$1" >>"$STATUS_LOG"' rake
  listed=${PIPESTATUS[0]} ran=${PIPESTATUS[1]}
  documents=$(wc -l <"$log")
  failed=$(awk -F'\t' '$1 != 0' "$log" | wc -l)
elif [ "$transfer" = 1 ]; then
  log=$REPORTS.joblog
  # Paths are given as <input>/./<path>: rsync recreates <path> in the run's folder beneath the login's
  # home on the machine that takes the job, and brings the report back to <path>.xml beneath the reports
  # folder, where this runs. The job removes its document once read; a failed job leaves an empty report
  # (there is always one to bring back), removed here. No --cleanup: its removal of emptied folders races
  # with the next job's creation of its own when a machine runs several at once; the run's folder goes at
  # the end instead. RSYNC_OLD_ARGS: parallel quotes names for the remote shell itself, and rsync quoting
  # them again breaks names with spaces.
  workdir=.font-inventory-$(date +%Y%m%d%H%M%S)-$$
  cd -- "$REPORTS" && find "$in/./" -type f -print0 |
    RSYNC_OLD_ARGS=1 parallel -0 --joblog "$log" --sshlogin "$logins" --env rake_one --env GLYPHRAKE \
      --workdir "$workdir" --rpl '{rel} s:^.*?/\./:./:' --transferfile {} --return {rel}.xml \
      'rake_one {rel} {rel}.xml; s=$?; rm -f {rel}; [ $s = 0 ] || : >{rel}.xml; exit $s'
  listed=${PIPESTATUS[0]} ran=${PIPESTATUS[1]}
  parallel --nonall --sshlogin "$logins" rm -rf "$workdir"
  find "$REPORTS" -type f -name '*.xml' -empty -delete
else
  log=$REPORTS.joblog
  remote=()
  [ -z "$logins" ] || remote=(--sshlogin "$logins" --env rake_one --env GLYPHRAKE --env REPORTS --workdir .)
  cd -- "$in" && find . -type f -print0 |
    parallel -0 --joblog "$log" "${remote[@]}" 'rake_one {} "$REPORTS"/{}.xml'
  listed=${PIPESTATUS[0]} ran=${PIPESTATUS[1]}
fi
if [ "$form" = parallel ]; then
  # parallel's own status counts the failed jobs (up to 100); 255 is parallel failing.
  [ "$ran" -le 101 ] && ran=0
  documents=$(awk 'END { print NR - 1 }' "$log")
  failed=$(awk -F'\t' 'NR > 1 && ($7 != 0 || $8 != 0)' "$log" | wc -l)
fi
[ "$ran" = 0 ] || { echo "$me: $form failed (status $ran); see $log" >&2; exit 1; }
# Every run that ended 0 left its report (a copy back from another machine can still fail).
reports=$(find "$REPORTS" -type f -name '*.xml' -printf . | wc -c)
lost=$((documents - failed - reports))

# A font counts once per document, however often the document's list names it: the fontName of each
# entry of the fonts list, read from the reports with xmlstarlet.
find "$REPORTS" -type f -name '*.xml' -print0 |
  xargs -0 -r xmlstarlet sel -T -t -m '/document/Fonts/*/li/fontName[not(. = preceding::fontName)]' -v . -n |
  LC_ALL=C sort | uniq -c | LC_ALL=C sort -k1,1nr -k2 | sed 's/^ *\([0-9]*\) /\1\t/'

echo "$me: $documents documents, $reports reports, $failed failed (exit statuses in $log)" >&2
[ "$lost" = 0 ] || echo "$me: $lost runs succeeded but left no report" >&2
[ "$listed" = 0 ] || echo "$me: some folders could not be listed (see find's messages above)" >&2
[ "$failed" = 0 ] && [ "$lost" = 0 ] && [ "$listed" = 0 ]
