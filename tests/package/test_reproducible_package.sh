#!/usr/bin/env bash
# The Debian package is the same, byte for byte, from any clone at any time: two clones of the source at
# paths of different lengths, built one after the other under different umasks with no SOURCE_DATE_EPOCH
# set, give the same .deb. Each clone reuses the toolkit already built here (its key must be the same
# in every clone, so nothing is rebuilt) and builds only the programs and the package. On a difference
# it shows the members, listings and file hashes that differ, and which clone's path leaked in.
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

# build CLONE UMASK: clones the source there and packs it, under that umask.
build() {
  local clone=$1
  mkdir -p "$(dirname "$clone")"
  (
    umask "$2"
    git clone -q "$top" "$clone"
    git -C "$clone" -c advice.detachedHead=false checkout -q "$revision"
    mkdir -p "$clone/third_party/toolkit"
    cp -al "$toolkit"/exempi-* "$toolkit"/patched-* "$toolkit/$key" "$clone/third_party/toolkit/"
    cd "$clone"
    bash scripts/build-toolkit.sh release >"$work/toolkit.log" 2>&1
    [ "$(readlink third_party/toolkit/release)" = "$key" ] ||
      fail "the toolkit's key in $clone is $(readlink third_party/toolkit/release), here $key: $(cat "$work/toolkit.log")"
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
deb2=$(build "$second" 077)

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
echo "reproducible package: $(sha256sum <"$deb1" | cut -c1-16) from both clones"
