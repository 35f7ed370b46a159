#!/usr/bin/env bash
# The fonts a GlyphrakeTree run's documents use that this machine's fontconfig does not know, each with the
# number of documents that use it, most used first: what to install before the documents are opened or
# printed here. recipes/README.md explains it.
#
#   missing-fonts.sh <output-folder>
#
# <output-folder> is one GlyphrakeTree wrote; the fonts come from its fonts-by-document.tsv (each entry of a
# document's fonts list) and records-by-document.tsv (each font-identification record). A fonts list's entry
# is known when fontconfig lists its fontName as a PostScript name (fc-list : postscriptname), or else its
# fontFamily with its fontFace as a style (fc-list : family style; an entry without a fontFace: any style of
# the family). A record is known by its PostScriptName, or, when it names none, by its Family. A font is its
# PostScript name (fontName, PostScriptName), or its family and style when it has none: a font that a list
# and a record both name, or several entries, counts once per document, and is known when any of its entries
# is. Standard output: one line per missing font, "<documents><TAB><name><TAB><family><TAB><style>", fields
# as the tables write them, most used first, then by name. Exit status 0 when no font is missing, 1 when one
# is, 2 for a wrong call.
set -euo pipefail
me=missing-fonts

usage() {
  echo "usage: $me.sh <output-folder>" >&2
  exit 2
}
[ $# = 1 ] || usage
case $1 in -*) usage ;; esac
fonts=$1/fonts-by-document.tsv records=$1/records-by-document.tsv
for table in "$fonts" "$records"; do
  [ -f "$table" ] || { echo "$me: no $table: give a folder GlyphrakeTree wrote" >&2; exit 2; }
done
command -v fc-list >/dev/null || { echo "$me: fc-list not found (Debian's fontconfig package)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What fontconfig knows: "P" and a font file's PostScript names, "F" and its families and styles, each value
# list as fontconfig writes it (commas between values, a backslash before a character it escapes).
{ fc-list : postscriptname | sed 's/^:postscriptname=/P/'; fc-list : family style | sed 's/^/F/'; } >"$work/known"

# A table's field escapes a backslash and a tab (\\, \t); fontconfig's values are brought to that form.
# Families and styles compare as fontconfig compares them, case and blanks aside.
missing=$(awk -F'\t' -v used="$work/used" '
function values(text, list,   i, c, n, value) {
  n = 0; value = ""
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1)
    if (c == "\\") { c = substr(text, ++i, 1); value = value (c == "\\" ? "\\\\" : c == "\t" ? "\\t" : c); continue }
    if (c == ",") { list[++n] = value; value = ""; continue }
    value = value c
  }
  list[++n] = value
  return n
}
function plain(text) { text = tolower(text); gsub(/ /, "", text); return text }
# Where the family list ends: the first colon no backslash escapes.
function familyEnd(text,   i, c) {
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1)
    if (c == "\\") i++
    else if (c == ":") return i
  }
  return length(text) + 1
}
FILENAME == ARGV[1] {
  kind = substr($0, 1, 1); line = substr($0, 2)
  if (kind == "P") {
    n = values(line, list)
    for (i = 1; i <= n; i++) postscript[list[i]] = 1
  } else if (kind == "F") {
    end = familyEnd(line)
    families = values(substr(line, 1, end - 1), family)
    rest = substr(line, end + 1)
    styles = sub(/^style=/, "", rest) ? values(rest, style) : 0
    for (i = 1; i <= families; i++) {
      if (family[i] == "") continue
      anyStyle[plain(family[i])] = 1
      for (j = 1; j <= styles; j++) familyStyle[plain(family[i]), plain(style[j])] = 1
    }
  }
  next
}
FNR == 1 { next }
{
  # A fonts list: fontName, fontFamily, fontFace; a record: PostScriptName, Family, and no style.
  name = $2; fam = $3; face = FILENAME == ARGV[2] ? $4 : ""
  if (name == "" && fam == "") next
  key = name != "" ? "P" name : "F" fam "\t" face
  if (name != "" && name in postscript) found = 1
  else if (FILENAME == ARGV[3] && name != "") found = 0
  else if (face == "") found = fam != "" && (plain(fam) in anyStyle)
  else found = (plain(fam), plain(face)) in familyStyle
  if (!(key in shown)) { shown[key] = name "\t" fam "\t" face; fonts++ }
  if (found) isKnown[key] = 1
  if (!((key, $1) in counted)) { counted[key, $1] = 1; documents[key]++ }
}
END {
  for (key in shown) if (!(key in isKnown)) print documents[key] "\t" shown[key]
  print fonts + 0 >used
}' "$work/known" "$fonts" "$records" | LC_ALL=C sort -t "$(printf '\t')" -k1,1nr -k2)

count=0
[ -z "$missing" ] || { printf '%s\n' "$missing"; count=$(printf '%s\n' "$missing" | wc -l); }
echo "$me: $count of the $(cat "$work/used") fonts the documents use are missing here" >&2
[ "$count" = 0 ]
