#!/usr/bin/env bash
# Keeps, in the repository, what a fuzzing run grew: the inputs of build-fuzz/corpus/<target>/ (and of the
# copy kept before) of at most 4 KiB that reach coverage the seeds do not, found with libFuzzer's
# -merge=1, written to fuzz/corpus/<target>/ under their content's hash. The small ones keep most of what
# a run found (about two thirds of the new edges, for a twentieth of the bytes). scripts/fuzz.sh adds
# them to the seeds, so a run on a fresh clone starts where the last one left off.
#   bash scripts/fuzz-minimize.sh document|folder
# Needs a finished run of scripts/fuzz.sh <target> (its build, seeds and corpus).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
target=${1:?target: document or folder}
seeds=build-fuzz/seeds/$target
[ -d "$seeds" ] && [ -d "build-fuzz/corpus/$target" ] ||
  { echo "fuzz-minimize: run bash scripts/fuzz.sh $target first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/merged" "$work/small" "$work/kept"
# Only the seeds that are not themselves kept inputs, so that a kept input that still adds coverage stays.
for f in "$seeds"/*; do
  [ -e "fuzz/corpus/$target/$(basename "$f")" ] || cp "$f" "$work/merged/"
done
ls "$work/merged" >"$work/seed-names"
mkdir -p "fuzz/corpus/$target"
find "fuzz/corpus/$target" "build-fuzz/corpus/$target" -type f -size -4097c -exec cp {} "$work/small/" \;
"build-fuzz/fuzz/fuzz_$target" -merge=1 -timeout=30 -rss_limit_mb=2048 "$work/merged" "$work/small" 2>"$work/log" ||
  { tail -20 "$work/log" >&2; exit 1; }
ls "$work/merged" | comm -23 - "$work/seed-names" | while read -r name; do
  cp "$work/merged/$name" "$work/kept/"
done
rm -rf "fuzz/corpus/$target" && mv "$work/kept" "fuzz/corpus/$target"
echo "fuzz-minimize: fuzz/corpus/$target holds $(ls "fuzz/corpus/$target" | wc -l) inputs," \
     "$(cat "fuzz/corpus/$target"/* | wc -c) bytes"
