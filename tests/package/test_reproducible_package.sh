#!/usr/bin/env bash
# The Debian package is the same, byte for byte, from any clone at any time: two clones of the source at
# paths of different lengths, built one after the other under different umasks with no SOURCE_DATE_EPOCH
# set, give the same .deb. The first clone reuses the toolkit already built here (its key must be the
# same in every clone, so nothing is rebuilt); the second builds its own from the unpacked upstream
# source, which must give the same key and the same library, byte for byte. Both build only the programs
# and the package besides. On a difference it shows the toolkit's members and their sections that
# differ, the package's members, listings and file hashes that differ, and which clone's path leaked in.
#   tests/package/test_reproducible_package.sh <source folder>
# The clones are of the last commit, with the work tree's uncommitted changes to tracked files on top.
set -euo pipefail
top=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
unset SOURCE_DATE_EPOCH

toolkit=$top/third_party/toolkit
key=$(readlink "$toolkit/release") || fail "no release toolkit: run bash scripts/setup.sh first"
revision=$(git -C "$top" stash create)
revision=${revision:-$(git -C "$top" rev-parse HEAD)}

# build CLONE UMASK [own]: clones the source there and packs it, under that umask; with "own", the clone
# patches and builds its own toolkit instead of reusing the one built here.
build() {
  local clone=$1 reused=("$toolkit"/patched-* "$toolkit/$key")
  if [ "${3:-}" = own ]; then reused=(); fi
  mkdir -p "$(dirname "$clone")"
  (
    umask "$2"
    git clone -q "$top" "$clone"
    git -C "$clone" -c advice.detachedHead=false checkout -q "$revision"
    mkdir -p "$clone/third_party/toolkit"
    cp -al "$toolkit"/exempi-* "${reused[@]}" "$clone/third_party/toolkit/"
    cd "$clone"
    bash scripts/build-toolkit.sh release >"$work/toolkit.log" 2>&1 || fail "build-toolkit: $(cat "$work/toolkit.log")"
    [ "$(readlink third_party/toolkit/release)" = "$key" ] ||
      fail "the toolkit's key in $clone is $(readlink third_party/toolkit/release), here $key (a toolkit built" \
           "with other packages or another script: run bash scripts/setup.sh): $(cat "$work/toolkit.log")"
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
    cmake --build build -j"$(nproc)" --target Glyphrake Forkmend GlyphrakeTree ForkmendTree compressed_docs >/dev/null
    cd build && cpack -G DEB -B "$clone/package" >/dev/null 2>"$work/cpack.log" || fail "cpack: $(cat "$work/cpack.log")"
  ) >&2
  ls "$clone"/package/*.deb
}

first=$work/a/glyphrake
second=$work/somewhere/much/deeper/than/the/first/clone-of-glyphrake
deb1=$(build "$first" 022)
sleep 1
deb2=$(build "$second" 077 own)

# The names of an object's sections.
sections() {
  readelf -S -W "$1" | awk '{ for (i = 1; i < NF; i++) if ($i ~ /\]$/) { if ($(i + 1) ~ /^\./) print $(i + 1); next } }' | sort -u
}
library=third_party/toolkit/$key/lib/libexempi.a
toolkit_same=1
if ! cmp -s "$top/$library" "$second/$library"; then
  toolkit_same=0
  echo "the toolkit built in the second clone differs from the one built here"
  mkdir -p "$work/here" "$work/own"
  (cd "$work/here" && ar x "$top/$library") && (cd "$work/own" && ar x "$second/$library")
  for member in $(cd "$work/here" && ls); do
    here=$work/here/$member own=$work/own/$member
    if cmp -s "$here" "$own"; then continue; fi
    differing=()
    for s in $(sections "$here"); do
      cmp -s <(readelf -x "$s" "$here") <(readelf -x "$s" "$own") || differing+=("$s")
    done
    echo "$member: ${differing[*]:-its sections are the same, its headers differ}"
    if grep -qaF "$top" "$here" || grep -qaF "$second" "$own"; then echo "  it names the folder it was built in"; fi
  done
fi

# Every member carries the last commit's time.
epoch=$(git -C "$first" log -1 --format=%ct)
mtime=$(dpkg-deb --fsys-tarfile "$deb1" | tar -t --full-time -v | awk 'NR == 1 { print $4 " " $5 }')
[ "$(date -u -d "$mtime" +%s)" = "$epoch" ] || fail "the package's times are $mtime UTC, the last commit's $(date -u -d "@$epoch")"

if ! cmp -s "$deb1" "$deb2"; then
  echo "the two packages differ: $(sha256sum "$deb1" "$deb2")"
  debs=("$deb1" "$deb2")
  for d in 1 2; do
    deb=${debs[d - 1]}
    mkdir -p "$work/x$d/data"
    (cd "$work/x$d" && ar tv "$deb" >members && ar x "$deb" && tar -xf data.tar.* -C data)
    dpkg-deb --fsys-tarfile "$deb" | tar -t --full-time -v >"$work/x$d/listing"
    dpkg-deb --ctrl-tarfile "$deb" | tar -t --full-time -v >>"$work/x$d/listing"
    (cd "$work/x$d/data" && find . -type f -exec sha256sum {} + | sort -k2) >"$work/x$d/hashes"
  done
  for f in members listing hashes; do
    diff "$work/x1/$f" "$work/x2/$f" && echo "$f: the same"
  done
  for f in $(cd "$work/x1/data" && find . -type f); do
    grep -lF -e "$first" -e "$second" -e "$work" "$work/x1/data/$f" "$work/x2/data/$f" 2>/dev/null |
      sed 's/^/a build folder is named in /' || true
  done
  fail "the package is not reproducible"
fi
[ "$toolkit_same" = 1 ] || fail "the toolkit is not reproducible"
echo "reproducible package: $(sha256sum <"$deb1" | cut -c1-16) from both clones"
