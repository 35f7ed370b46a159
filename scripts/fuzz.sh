#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds under AddressSanitizer and UndefinedBehaviorSanitizer,
# against the XMP toolkit built with the same instrumentation (scripts/build-toolkit.sh fuzz).
#   bash scripts/fuzz.sh document|folder|container|font_blocks|text_helpers [seconds, default 60] [libFuzzer flags]
# Flags given after the seconds override the defaults below, e.g. a run aimed at slow inputs:
#   bash scripts/fuzz.sh document 3600 -report_slow_units=1 -timeout=2 -max_len=1048576
# Seeds are generated (build-fuzz/seeds/<target>/), plus the inputs of earlier findings (fuzz/regressions/),
# what earlier runs grew and scripts/fuzz-minimize.sh kept (fuzz/corpus/<target>/) and, for the document
# target, the real-document corpus's files under 256 KiB (scripts/fetch-corpus.sh);
# the growing corpus stays in build-fuzz/corpus/<target>/;
# a finding is written as crash-*, leak-*, timeout-* or oom-* in the current folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
target=${1:?target: document, folder, container, font_blocks or text_helpers}
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))

bash scripts/setup.sh
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null
done
bash scripts/build-toolkit.sh fuzz
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFUZZ=ON >/dev/null
cmake --build build-fuzz --target "fuzz_$target" -j"$(nproc)" >/dev/null

seeds=$top/build-fuzz/seeds/$target
corpus=$top/build-fuzz/corpus/$target
rm -rf "$seeds" && mkdir -p "$seeds" "$corpus"
samples=$(mktemp -d)
build/samples/make_samples "$samples"
case "$target" in
  document)
    build/samples/make_fuzz_seeds "$seeds"; cp fuzz/regressions/document-* "$seeds/"
    # The real-document corpus too, when the test command fetched it: the small files, as seeds.
    if [ -f third_party/corpus/manifest.tsv ]; then
      find third_party/corpus -type f -size -256k ! -name manifest.tsv ! -name .stamp -print0 |
        xargs -0 build/samples/make_fuzz_seeds "$seeds"
    fi ;;
  # The folder layouts of the toolkit's folder-based handlers, their side files filled (FolderLayouts.hpp).
  folder) build/samples/make_fuzz_seeds --folders "$seeds"; cp fuzz/regressions/folder-* "$seeds/" 2>/dev/null || true ;;
  container) cp "$samples/letter.as" "$samples/._report.txt" "$seeds/" ;;
  font_blocks) cp "$samples/fonts.xmp" "$seeds/" ;;
  text_helpers) printf '\x02<a:\x01<<a:a:x b:y' > "$seeds/replace"; cp "$samples/fonts.xmp" "$seeds/" ;;
  *) echo "fuzz: unknown target $target" >&2; exit 2 ;;
esac
rm -rf "$samples"
[ -d "fuzz/corpus/$target" ] && cp fuzz/corpus/"$target"/* "$seeds/" 2>/dev/null || true

# A document that makes the toolkit allocate more than 2 GiB, or take more than 30 s, is a finding.
"build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  "$@" "$corpus" "$seeds"
