#!/usr/bin/env bash
# recipes/missing-fonts.sh as a user runs it, installed beside GlyphrakeTree on the PATH, over the output of
# a GlyphrakeTree run on documents that name fonts fonts-dejavu-core installs (by PostScript name, by family
# and style, by family alone) and fonts no package installs (one in two documents and listed twice by one of
# them, a style the installed family lacks, two that only records name, one of them of an installed family):
# only the missing ones are printed, each with its number of documents, most used first, and the status is 1.
# Then a tree of installed fonts alone (status 0), and wrong calls (status 2).
#   test_missing_fonts.sh <GlyphrakeTree> <source folder>
set -euo pipefail
tree=$1 source=$2
fc-list : postscriptname | grep -qx ':postscriptname=DejaVuSans' ||
  { echo "FAIL: fontconfig does not know DejaVuSans (scripts/setup.sh installs fontconfig and fonts-dejavu-core)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

bin=$work/bin
mkdir "$bin"
cp "$tree" "$bin/GlyphrakeTree"
cp "$source/recipes/missing-fonts.sh" "$bin/"
export PATH="$bin:/usr/bin:/bin"

# document <path> <entry>...: a text file holding a packet; an entry is "font|name|family|face" for the
# fonts list or "record|PostScript name|family" for a record. Empty fields are left out.
document() {
  local path=$1 list='' records='' kind name family face
  shift
  for entry in "$@"; do
    IFS='|' read -r kind name family face <<<"$entry"
    if [ "$kind" = font ]; then
      list+='<rdf:li rdf:parseType="Resource">'${name:+"<stFnt:fontName>$name</stFnt:fontName>"}
      list+=${family:+"<stFnt:fontFamily>$family</stFnt:fontFamily>"}${face:+"<stFnt:fontFace>$face</stFnt:fontFace>"}'</rdf:li>'
    else
      records+='<rdf:li rdf:parseType="Resource">'${name:+"<tt:PostScriptName>$name</tt:PostScriptName>"}
      records+=${family:+"<tt:Family>$family</tt:Family>"}'</rdf:li>'
    fi
  done
  mkdir -p "$(dirname "$path")"
  cat >"$path" <<EOF
junk
<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:xmpTPg="http://ns.adobe.com/xap/1.0/t/pg/" xmlns:stFnt="http://ns.adobe.com/xap/1.0/sType/Font#" xmlns:tt="http://ns.orvella.com/meta/TypeTrace/"><xmpTPg:Fonts><rdf:Bag>$list</rdf:Bag></xmpTPg:Fonts><tt:slug><rdf:Seq>$records</rdf:Seq></tt:slug></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>
junk
EOF
}

# run <case> <output folder> <expected status> <expected standard output> <expected last line of standard error>
run() {
  local status
  set +e
  missing-fonts.sh "$2" >"$work/out" 2>"$work/err"
  status=$?
  set -e
  expect "$1: exit status" "$3" "$status"
  expect "$1: the missing fonts" "$4" "$(cat "$work/out")"
  expect "$1: its last word" "$5" "$(tail -n 1 "$work/err")"
}

in=$work/in
document "$in/brochure.txt" 'font|DejaVuSans|DejaVu Sans|Book' 'font|Missing-Regular|Missing|Regular' \
  'record|DejaVuSans|DejaVu Sans' 'record|Missing-Regular|Missing'
document "$in/a/poster.txt" 'font|Missing-Regular|Missing|Regular' 'font|Missing-Regular|Missing|Regular'
document "$in/a/flyer.txt" 'font||DejaVu Sans|Book' 'font||dejavu sans|BOLD' 'font||DejaVu Sans|' \
  'font||DejaVu Sans|No Such Style'
# A record's PostScript name that is not installed is missing, though its family is installed in another style.
document "$in/b/records-only.txt" 'record|RecordOnly-Bold|RecordOnly' 'record|DejaVuSans-Bold|DejaVu Sans' \
  'record||DejaVu Sans' 'record|DejaVuSans-NoSuchStyle|DejaVu Sans'
# A full name where the PostScript name belongs: the list's entry is known by its family and style, the
# record by the same name is then known too.
document "$in/b/full-name.txt" 'font|DejaVu Sans Mono Book|DejaVu Sans Mono|Book' 'record|DejaVu Sans Mono Book'
GlyphrakeTree "$in" "$work/tables" >/dev/null
run "fonts missing" "$work/tables" 1 \
  "$(printf '2\tMissing-Regular\tMissing\tRegular\n1\t\tDejaVu Sans\tNo Such Style\n1\tDejaVuSans-NoSuchStyle\tDejaVu Sans\t\n1\tRecordOnly-Bold\tRecordOnly\t')" \
  "missing-fonts: 4 of the 10 fonts the documents use are missing here"

mkdir "$work/in-installed"
document "$work/in-installed/one.txt" 'font|DejaVuSans-Bold|DejaVu Sans|Bold' 'record|DejaVuSerif|DejaVu Serif'
GlyphrakeTree "$work/in-installed" "$work/tables-installed" >/dev/null
run "all installed" "$work/tables-installed" 0 "" "missing-fonts: 0 of the 2 fonts the documents use are missing here"

mkdir "$work/empty"
run "an empty argument" "" 2 "" "missing-fonts: no /fonts-by-document.tsv: give a folder GlyphrakeTree wrote"
run "not an output folder" "$work/empty" 2 "" \
  "missing-fonts: no $work/empty/fonts-by-document.tsv: give a folder GlyphrakeTree wrote"
for call in "" "$work/tables $work/tables" "--help"; do
  set +e
  # Unquoted: each word of the call is an argument.
  said=$(missing-fonts.sh $call 2>&1)
  status=$?
  set -e
  expect "call '$call'" "2 usage: missing-fonts.sh <output-folder>" "$status $said"
done
# Without fontconfig on the PATH.
mkdir "$work/no-fontconfig"
for tool in bash awk sed sort mktemp rm cat wc dirname; do ln -s "$(command -v "$tool")" "$work/no-fontconfig/$tool"; done
set +e
said=$(PATH="$work/no-fontconfig" "$work/no-fontconfig/bash" "$bin/missing-fonts.sh" "$work/tables" 2>&1)
status=$?
set -e
expect "without fc-list" "2 missing-fonts: fc-list not found (Debian's fontconfig package)" "$status $said"

finish "missing fonts"
