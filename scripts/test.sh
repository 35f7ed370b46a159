#!/usr/bin/env bash
# Sets everything up, fetches the real-document corpus, then runs the whole test suite twice: a normal
# build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer in its own folder. Both halves
# always run; the command fails at the end if either did, or if the fetch did.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/common.sh  # a failure ends with a line naming its command

bash scripts/setup.sh
# Real documents for the corpus rows (cached after the first run). When the fetch fails the tests still
# run, on whatever corpus is there (none: the corpus rows fail), and the command fails at the end.
corpus=0
bash scripts/fetch-corpus.sh || corpus=$?

normal=0
ctest --test-dir build --output-on-failure -j"$(nproc)" || normal=$?

# The sanitizer build, as the README gives it.
sanitizer=0
{ bash scripts/build-toolkit.sh sanitize &&
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null &&
  cmake --build build-sanitize -j"$(nproc)" >/dev/null &&
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"; } || sanitizer=$?

# A row that needs what this machine lacks (a privilege a container drops, Landlock) is skipped with a
# line "skipped: <why>"; ctest names such rows only, so their reasons are shown here.
skipped() {
  awk -v build="$1" '/^[0-9]+\/[0-9]+ Test: / { row = $3 } /^skipped: / { print build " build: " row " " $0 }' \
    "$2/Testing/Temporary/LastTest.log" 2>/dev/null || true
}

echo
skipped normal build
skipped sanitizer build-sanitize
[ "$corpus" = 0 ] || echo "corpus: fetch FAILED (status $corpus), see scripts/fetch-corpus.sh's lines above"
[ "$normal" = 0 ] && echo "normal build: all tests passed" || echo "normal build: tests FAILED (status $normal)"
[ "$sanitizer" = 0 ] && echo "sanitizer build: all tests passed" || echo "sanitizer build: build or tests FAILED (status $sanitizer)"
if [ "$corpus" = 0 ] && [ "$normal" = 0 ] && [ "$sanitizer" = 0 ]; then exit 0; fi
exit 1
