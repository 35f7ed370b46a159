#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, builds the XMP toolkit from
# Debian's exempi source with the project's patches (scripts/build-toolkit.sh, cached), and builds.
# Idempotent: a second run only rebuilds what changed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/common.sh  # the apt reading; a failure ends with a line naming its command

# build: compilers, cmake, the toolkit's own build dependencies (expat, zlib) and dpkg-buildflags;
# tests: GoogleTest, getfattr, the manual-page linters, what cpack and lintian need for the package, what
# the real-document corpus needs (its tarballs' compressors, file), GNU time for the memory rows, git for the
# reproducibility row's clones (and the package's time); recipes: what recipes/ runs and its tests use (parallel,
# xmlstarlet, rsync for copies to other machines, unzip, python3 to build a zip).
packages=(build-essential cmake dpkg-dev libexpat1-dev zlib1g-dev xz-utils bzip2 libgtest-dev attr groff-base mandoc
          file lintian time git parallel xmlstarlet rsync unzip python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source entries, derived from the machine's own Debian entries in either apt layout (scripts/common.sh),
# so that the test corpus's source packages can be fetched (scripts/fetch-corpus.sh).
need_sources=1
if apt_entries | awk -F'\t' '$1 == "deb-src" { found = 1 } END { exit !found }'; then need_sources=0; fi

export DEBIAN_FRONTEND=noninteractive
if [ "$need_sources" = 1 ]; then
  derived=/etc/apt/sources.list.d/derived-src.list
  lines=$(apt_source_lines)
  if [ -z "$lines" ]; then apt_mirror; fi  # no Debian entry: ends with its own message
  echo "$lines" >"$derived"
  echo "setup: added $derived, deb-src entries copied from this machine's Debian entries, so that apt-get" \
       "source can fetch the test corpus"
fi
if [ ${#missing[@]} -gt 0 ] || [ "$need_sources" = 1 ]; then
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; fi
fi

bash scripts/build-toolkit.sh release
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
