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
# reproducibility row's clones (and the package's time), chromium for the rows that open GlyphrakeTree's page in
# a real browser; recipes: what recipes/ runs and its tests use (parallel, xmlstarlet, rsync for copies to other
# machines, unzip, python3 to build a zip, fontconfig and one installed font family for missing-fonts.sh).
packages=(build-essential cmake dpkg-dev libexpat1-dev zlib1g-dev xz-utils bzip2 libgtest-dev attr groff-base mandoc
          file lintian time git parallel xmlstarlet rsync unzip python3 chromium fontconfig fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source entries, derived from the machine's own Debian entries in either apt layout, into the folder
# apt reads (scripts/common.sh), when it has none, so that the test corpus's source packages can be fetched.
apt_derive_sources

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ] || [ -n "$derived" ]; then
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; fi
fi

bash scripts/build-toolkit.sh release
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
