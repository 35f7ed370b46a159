#!/usr/bin/env bash
# Installs what the build needs (Debian packages and the XMP toolkit's C++ headers) and builds.
# Idempotent: a second run only rebuilds what changed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

packages=(build-essential cmake libexempi-dev libexpat1-dev zlib1g-dev libgtest-dev attr dpkg-dev groff-base mandoc)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

headers=third_party/xmp/include
need_source=0
[ -f "$headers/XMP.hpp" ] || need_source=1

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ] || [ "$need_source" = 1 ]; then
  # Source entries, derived from the machine's own binary entries, so the toolkit's headers can be fetched.
  if [ "$need_source" = 1 ]; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] || continue
      case "$f" in *-src.sources) continue ;; esac
      out="${f%.sources}-src.sources"
      [ -e "$out" ] || sed 's/^Types:.*/Types: deb-src/' "$f" > "$out"
    done
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/derived-src.list
    fi
  fi
  apt-get update -qq
  [ ${#missing[@]} -gt 0 ] && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ "$need_source" = 1 ]; then
  version=$(dpkg-query -W -f='${Version}' libexempi-dev)
  work=$(mktemp -d)
  (cd "$work" && apt-get source --download-only -qq "exempi=$version" >/dev/null)
  tarball=$(ls "$work"/exempi_*.orig.tar.* | head -n 1)
  rm -rf third_party/xmp && mkdir -p "$headers"
  # Keep only the toolkit's public C++ headers.
  tar -xf "$tarball" -C "$work" --wildcards '*/public/include/*'
  src=$(find "$work" -maxdepth 3 -type d -path '*/public/include' | head -n 1)
  cp -r "$src"/. "$headers"/
  rm -rf "$work"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
