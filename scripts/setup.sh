#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, builds the XMP toolkit from
# Debian's exempi source with the project's patches (scripts/build-toolkit.sh, cached), and builds.
# Idempotent: a second run only rebuilds what changed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# build: compilers, cmake, the toolkit's own build dependencies (expat, zlib) and dpkg-buildflags;
# tests: GoogleTest, getfattr, the manual-page linters, what cpack and lintian need for the package, what
# the real-document corpus needs (its tarballs' compressors, file), GNU time for the memory rows; recipes: what recipes/ runs and its
# tests use (parallel, xmlstarlet, rsync for copies to other machines, unzip, python3 to build a zip).
packages=(build-essential cmake dpkg-dev libexpat1-dev zlib1g-dev xz-utils bzip2 libgtest-dev attr groff-base mandoc
          file lintian time parallel xmlstarlet rsync unzip python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source entries, derived from the machine's own binary entries, so that the test corpus's source
# packages can be fetched (scripts/fetch-corpus.sh).
need_sources=1
grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ && need_sources=0

export DEBIAN_FRONTEND=noninteractive
if [ "$need_sources" = 1 ]; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    case "$f" in *-src.sources) continue ;; esac
    out="${f%.sources}-src.sources"
    if [ ! -e "$out" ]; then
      sed 's/^Types:.*/Types: deb-src/' "$f" >"$out"
      echo "setup: added $out, source entries copied from $f, so apt-get source can fetch the test corpus"
    fi
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/derived-src.list
    echo "setup: added /etc/apt/sources.list.d/derived-src.list, source entries copied from /etc/apt/sources.list," \
         "so apt-get source can fetch the test corpus"
  fi
fi
if [ ${#missing[@]} -gt 0 ] || [ "$need_sources" = 1 ]; then
  apt-get update -qq
  [ ${#missing[@]} -gt 0 ] && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

bash scripts/build-toolkit.sh release
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
