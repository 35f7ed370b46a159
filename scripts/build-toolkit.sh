#!/usr/bin/env bash
# Builds the XMP toolkit the programs link: the exempi source named in patches/exempi/source (Debian's
# package of a suite, fetched and checked as described there), with the patches listed in
# patches/exempi/series applied, as a static library only.
#   bash scripts/build-toolkit.sh release|sanitize|fuzz
# release:  dpkg-buildflags' flags (Debian's hardening), as Debian builds the library;
# sanitize: the same with AddressSanitizer and UndefinedBehaviorSanitizer, for the sanitizer build;
# fuzz:     clang with -fsanitize=fuzzer-no-link,address,undefined, for the fuzz targets.
# The result lands in third_party/toolkit/<variant>-<key>/ (lib/libexempi.a, include/), where the key
# is a hash of the version, the patches, the flags, the compiler, the system packages it compiles
# against and this script; the link
# third_party/toolkit/<variant> names the current one. A build whose key is already there is skipped.
# Needs the packages scripts/setup.sh installs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/common.sh  # the apt reading; a failure ends with a line naming its command
variant=${1:?variant: release, sanitize or fuzz}
toolkit=$top/third_party/toolkit
mkdir -p "$toolkit"

patches=$top/patches/exempi
suite=$(sed -n 's/^suite=//p' "$patches/source")
version=$(sed -n 's/^version=//p' "$patches/source")
sha256=$(sed -n 's/^sha256=//p' "$patches/source")
upstream=${version%-*}
upstream=${upstream#*:}
tarball=exempi_$upstream.orig.tar.xz
series=$(grep -v '^#' "$patches/series" | sed '/^$/d')
source_key=$({ echo "$version $sha256"; for p in $series; do cat "$patches/$p"; done; } | sha256sum | cut -c1-12)

# The upstream tarball. The suite's Sources index is fetched into an apt state of our own (the machine's
# sources and packages stay as they are); apt checks its signature against Debian's archive keyring, the
# index must give the pinned hash, and the download must match it.
source=$toolkit/exempi-$version
if [ ! -f "$source/.unpacked" ]; then
  apt_mirror  # the machine's Debian mirror, from either apt layout (scripts/common.sh)
  state=$toolkit/apt-$suite
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" >"$state/sources.list"
  apt=(-o "Dir::Etc::SourceList=$state/sources.list" -o Dir::Etc::SourceParts=/dev/null
       -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache")
  apt-get "${apt[@]}" update -qq >"$state/update.log" 2>&1 ||
    { cat "$state/update.log" >&2; echo "build-toolkit: could not fetch $suite's signed Sources index from $mirror" >&2; exit 1; }
  record=$(apt-cache "${apt[@]}" showsrc exempi 2>/dev/null | awk -v v="$version" 'BEGIN { RS = "" } $0 ~ "\nVersion: " v "\n"')
  indexed=$(awk -v f="$tarball" '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && $3 == f { print $1 }' <<<"$record")
  directory=$(sed -n 's/^Directory: //p' <<<"$record")
  [ "$indexed" = "$sha256" ] ||
    { echo "build-toolkit: $suite's index gives '${indexed:-nothing}' for $tarball, patches/exempi/source $sha256" >&2; exit 1; }
  work=$(mktemp -d)
  /usr/lib/apt/apt-helper download-file "$mirror/$directory/$tarball" "$work/$tarball" "SHA256:$sha256" \
    >"$state/download.log" 2>&1 && [ "$(sha256sum <"$work/$tarball" | cut -d' ' -f1)" = "$sha256" ] ||
    { cat "$state/download.log" >&2; echo "build-toolkit: $mirror/$directory/$tarball failed or did not match" >&2
      rm -rf "$work"; exit 1; }
  tar -xJf "$work/$tarball" -C "$work"
  rm -rf "$source"
  mv "$work/exempi-$upstream" "$source"
  rm -rf "$work"
  touch "$source/.unpacked"
  # Trees of earlier versions are stale now.
  find "$toolkit" -maxdepth 1 -name 'exempi-*' ! -name "exempi-$version" -exec rm -rf {} +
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
# The clone's folder is mapped away in everything the build records (debug information, __FILE__): the
# same source gives the same library from any folder. The key hashes the flags with that folder named by
# a placeholder, so that every clone finds the same key.
prefix_map="-ffile-prefix-map=$top=."
CFLAGS="$CFLAGS $prefix_map" CXXFLAGS="$CXXFLAGS $prefix_map"
recipe="$source_key $variant $CPPFLAGS $CFLAGS $CXXFLAGS $LDFLAGS"
# The headers and tools the build takes from the system are in its debug information (an upgrade of
# libexpat1-dev alone changes the two members that include expat.h): a library built before an upgrade
# must not be taken for one built after it.
system=$(dpkg-query -W -f='${Package} ${Version}\n' libc6-dev linux-libc-dev libexpat1-dev zlib1g-dev binutils)
key=$({ echo "${recipe//"$top"/@top@}"; "$cxx" --version; echo "$system"; cat "$0"; } | sha256sum | cut -c1-12)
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
