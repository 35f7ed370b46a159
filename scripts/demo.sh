#!/usr/bin/env bash
# Sets everything up, generates the sample inputs and runs both programs on them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh
out=samples/out
rm -rf "$out" && mkdir -p "$out"
build/samples/make_samples "$out"
cd "$out"

for document in fonts.jpg fonts.pdf; do
  echo "\$ Glyphrake $document $document.xml"
  ../../build/tools/Glyphrake/Glyphrake "$document" "$document.xml"
  echo "(exit status $?)"
  echo "\$ cat $document.xml"
  cat "$document.xml"
  echo
done

echo "\$ Forkmend letter.as letter.txt"
../../build/tools/Forkmend/Forkmend letter.as letter.txt
echo "(exit status $?)"
echo "\$ cat letter.txt"
cat letter.txt
echo "\$ getfattr -d -e hex letter.txt"
getfattr -d -e hex letter.txt
