# Sourced by the benchmarks, from the repository's top folder: installs the Debian packages given that are
# missing (needPackages), makes the benchmark corpus (bench/corpus/, make_corpus from a fixed seed) when it
# is not whole (needCorpus), builds a previous commit to compare with (needBaseline), and counts the
# instructions of a command (instructions).
needPackages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null
  done
}

needCorpus() {
  local corpus=bench/corpus
  if [ ! -f "$corpus/fork-1G.as" ] || [ ! -f "$corpus/nested-10000.xmp" ] || [ ! -f "$corpus/bomb-1G.swf" ] ||
     [ ! -f "$corpus/packets-16M.dat" ]; then
    rm -rf "$corpus" && mkdir -p "$corpus"
    build/bench/make_corpus "$corpus"
  fi
}

# needBaseline COMMIT: a release build of that commit, for rows that compare this build with it. Made
# once in bench/baseline/<commit>/, a clone with its own toolkit build (the unpacked exempi source is
# shared); prints its build folder.
needBaseline() {
  local commit dir
  commit=$(git rev-parse --short=7 "$1^{commit}")
  dir=$PWD/bench/baseline/$commit
  if [ ! -x "$dir/build/tools/Glyphrake/Glyphrake" ] || [ ! -x "$dir/build/tools/Forkmend/Forkmend" ] ||
     { [ -d "$dir/tools/GlyphrakeTree" ] && [ ! -x "$dir/build/tools/GlyphrakeTree/GlyphrakeTree" ]; }; then
    rm -rf "$dir"
    git clone -q . "$dir" && git -C "$dir" -c advice.detachedHead=false checkout -q "$commit"
    mkdir -p "$dir/third_party/toolkit"
    cp -al third_party/toolkit/exempi-* "$dir/third_party/toolkit/" 2>/dev/null || true
    (cd "$dir" && bash scripts/build-toolkit.sh release >&2 &&
     cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
     cmake --build build -j"$(nproc)" --target Glyphrake Forkmend >/dev/null &&
     if [ -d tools/GlyphrakeTree ]; then cmake --build build -j"$(nproc)" --target GlyphrakeTree >/dev/null; fi)
  fi
  echo "$dir/build"
}

# The instructions one run of the command given executes, loader and start-up included, summed over its
# processes: a dump at each fork starts the child's count at zero (callgrind, valgrind). Glyphrake's parser
# is killed as the writing process ends, while it waits for that (AwaitChannelEnd): its count is dumped as
# it starts to wait.
instructions() {
  local dumps
  dumps=$(mktemp -d)
  valgrind --tool=callgrind --trace-children=yes --dump-before='*fork*' --dump-before='*AwaitChannelEnd*' \
    --callgrind-out-file="$dumps/cg.%p" \
    "$@" >/dev/null 2>&1
  cat "$dumps"/cg.* | awk '/^summary:/ {s += $2} END {print s}'
  rm -rf "$dumps"
}
