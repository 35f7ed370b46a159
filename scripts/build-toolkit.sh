#!/usr/bin/env bash
# Builds the XMP toolkit the programs link: Debian's exempi source package of this release, with the
# patches listed in patches/exempi/series applied, as a static library only.
#   bash scripts/build-toolkit.sh release|sanitize|fuzz
# release:  dpkg-buildflags' flags (Debian's hardening), as Debian builds the library;
# sanitize: the same with AddressSanitizer and UndefinedBehaviorSanitizer, for the sanitizer build;
# fuzz:     clang with -fsanitize=fuzzer-no-link,address,undefined, for the fuzz targets.
# The result lands in third_party/toolkit/<variant>-<key>/ (lib/libexempi.a, include/), where the key
# is a hash of the version, the patches, the flags, the compiler and this script; the link
# third_party/toolkit/<variant> names the current one. A build whose key is already there is skipped.
# Needs the packages and source entries scripts/setup.sh installs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
variant=${1:?variant: release, sanitize or fuzz}
toolkit=$top/third_party/toolkit
mkdir -p "$toolkit"

version=$(apt-cache policy libexempi-dev | awk '/Candidate:/ {print $2}')
[ -n "$version" ] && [ "$version" != "(none)" ] || { echo "build-toolkit: no exempi version known to apt" >&2; exit 1; }
upstream=${version%-*}
upstream=${upstream#*:}
patches=$top/patches/exempi
series=$(grep -v '^#' "$patches/series" | sed '/^$/d')
source_key=$({ echo "$version"; for p in $series; do cat "$patches/$p"; done; } | sha256sum | cut -c1-12)

# Debian's source of this version, then the patched tree.
source=$toolkit/exempi-$version
if [ ! -f "$source/.unpacked" ]; then
  rm -rf "$source"
  work=$(mktemp -d)
  (cd "$work" && apt-get source -qq "exempi=$version" >/dev/null 2>&1) ||
    { echo "build-toolkit: apt-get source exempi=$version failed" >&2; rm -rf "$work"; exit 1; }
  mv "$work/exempi-$upstream" "$source"
  rm -rf "$work"
  touch "$source/.unpacked"
fi
patched=$toolkit/patched-$source_key
if [ ! -f "$patched/.patched" ]; then
  rm -rf "$patched"
  cp -a "$source" "$patched"
  for p in $series; do
    patch -d "$patched" -p1 --batch --forward --quiet <"$patches/$p" >/dev/null ||
      { echo "build-toolkit: patches/exempi/$p no longer applies to exempi $version" >&2; rm -rf "$patched"; exit 1; }
  done
  touch "$patched/.patched"
  # Trees of earlier patch sets are stale now.
  find "$toolkit" -maxdepth 1 -name 'patched-*' ! -name "patched-$source_key" -exec rm -rf {} +
fi

# The flags, from the patched tree so that dpkg-buildflags' file-prefix map names it.
flags=$(cd "$patched" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)
eval "$flags"
cc=gcc cxx=g++
case "$variant" in
  release) ;;
  sanitize)
    sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    # The sanitizers' interceptors replace the fortified string functions.
    CPPFLAGS=${CPPFLAGS/-D_FORTIFY_SOURCE=2/}
    CFLAGS="$CFLAGS $sanitizers" CXXFLAGS="$CXXFLAGS $sanitizers" ;;
  fuzz)
    cc=clang cxx=clang++
    fuzzing="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    CPPFLAGS="" CFLAGS=$fuzzing CXXFLAGS=$fuzzing LDFLAGS="" ;;
  *) echo "build-toolkit: unknown variant $variant" >&2; exit 1 ;;
esac
key=$({ echo "$source_key $variant $CPPFLAGS $CFLAGS $CXXFLAGS $LDFLAGS"; "$cxx" --version; cat "$0"; } |
      sha256sum | cut -c1-12)
out=$toolkit/$variant-$key
if [ -f "$out/lib/libexempi.a" ]; then
  ln -sfn "$variant-$key" "$toolkit/$variant"
  exit 0
fi

count=$(wc -w <<<"$series")
echo "Building the XMP toolkit ($variant): exempi $version with $count patch(es) of patches/exempi/ (a few minutes, once)"
started=$(date +%s)
build=$toolkit/build-$variant
rm -rf "$build" "$out" && mkdir -p "$build"
(
  cd "$build"
  export CC=$cc CXX=$cxx CPPFLAGS CFLAGS CXXFLAGS LDFLAGS
  "$patched/configure" --quiet --disable-shared --enable-static --enable-unittest=no --enable-samples=no \
    --disable-dependency-tracking >configure.log 2>&1 || { tail -n 30 configure.log; exit 1; }
  make -j"$(nproc)" -s >make.log 2>&1 || { tail -n 40 make.log; exit 1; }
) || { echo "build-toolkit: the $variant build failed (log above; all of it in $build)" >&2; exit 1; }
mkdir -p "$out/lib"
cp "$build/exempi/.libs/libexempi.a" "$out/lib/"
cp -r "$patched/public/include" "$out/include"
rm -rf "$build"
ln -sfn "$variant-$key" "$toolkit/$variant"
# Earlier builds of this variant are stale now.
find "$toolkit" -maxdepth 1 -name "$variant-*" ! -name "$variant-$key" -exec rm -rf {} +
echo "Built the XMP toolkit ($variant) in $(( $(date +%s) - started )) s: third_party/toolkit/$variant-$key"
