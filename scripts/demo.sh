#!/usr/bin/env bash
# Sets everything up, generates the sample inputs and runs the three programs on them. Inputs and outputs
# stay in samples/out/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/common.sh  # a failure ends with a line naming its command

bash scripts/setup.sh
out=samples/out
rm -rf "$out" && mkdir -p "$out"
build/samples/make_samples "$out"
cd "$out"
glyphrake=../../build/tools/Glyphrake/Glyphrake
forkmend=../../build/tools/Forkmend/Forkmend
glyphrakeTree=../../build/tools/GlyphrakeTree/GlyphrakeTree
forkmendTree=../../build/tools/ForkmendTree/ForkmendTree

# Runs a program and shows its real exit status, whatever it is.
run() {
  echo "\$ $(basename "$1") ${*:2}"
  local status=0
  "$@" || status=$?
  echo "(exit status $status)"
}

for document in fonts.jpg fonts.pdf; do
  run "$glyphrake" "$document" "$document.xml"
  echo "\$ cat $document.xml"
  cat "$document.xml"
  echo
done

# The same documents as a folder, in one run, with its font inventory.
mkdir -p documents/pdf
cp fonts.jpg fonts.xmp documents/ && cp fonts.pdf documents/pdf/
run "$glyphrakeTree" documents inventory
for table in status fonts records fonts-by-document; do
  echo "\$ cat inventory/$table.tsv"
  cat "inventory/$table.tsv"
done
echo "(and inventory/index.html, the same as a page)"
echo

run "$forkmend" letter.as letter.txt
echo "\$ cat letter.txt"
cat letter.txt
echo "\$ getfattr -d -e hex letter.txt"
getfattr -d -e hex letter.txt

# A macOS `._` file: no data fork (report.txt's contents live in report.txt itself), its metadata only.
run "$forkmend" ._report.txt report.txt
echo "\$ getfattr -d report.txt"
getfattr -d report.txt

# A refused container, to show a failure's status.
run "$forkmend" fonts.jpg not-a-container.out

# A tree as a Mac zip unzips: the header in __MACOSX/, one header beside its file, one without a file.
mkdir -p unzipped/letters unzipped/__MACOSX/letters
cp letter.txt unzipped/letters/report.txt && cp ._report.txt unzipped/__MACOSX/letters/._report.txt
cp letter.txt unzipped/note.txt && cp ._report.txt unzipped/._note.txt && cp ._report.txt unzipped/._lost.txt
run "$forkmendTree" unzipped merged
echo "\$ cat merged/status.tsv"
cat merged/status.tsv
echo "\$ getfattr -d merged/restored/letters/report.txt"
getfattr -d merged/restored/letters/report.txt

echo
echo "Inputs and outputs are in $top/$out/"
