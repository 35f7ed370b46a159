#!/usr/bin/env bash
# Debian's reprotest over the package build: a clone of the last commit (with the work tree's uncommitted
# changes to tracked files) patches and builds the toolkit, builds the programs and packs the .deb twice,
# the second time with what reprotest varies, and the two packages are compared (diffoscope shows what
# differs). Each build starts from the unpacked upstream source only (checked when set-up fetched it).
#   bash bench/reprotest.sh [variations, default +all,-user_group]
# Varied: the environment, the build path, the kernel's name and version (setarch), address space layout
# randomization (off in the first build), the CPUs (taskset), the time (faketime, about a year ahead),
# the order of directory entries (disorderfs), the host and domain names (a UTS namespace), HOME, the
# locale (et_EE.UTF-8, made here with localedef into the run's own folder), PATH, the time zone and the
# umask. Not user_group: it needs a second user and sudo, which this machine has not.
# Needs the release toolkit's source (bash scripts/setup.sh); ends with reprotest's status.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. bench/prepare.sh
needPackages reprotest faketime disorderfs diffoscope-minimal locales
variations=${1:-+all,-user_group}
sources=(third_party/toolkit/exempi-*/)
[ -f "${sources[0]}.unpacked" ] || { echo "reprotest: no toolkit source; run bash scripts/setup.sh first" >&2; exit 1; }

work=$(mktemp -d)
revision=$(git stash create)
git clone -q . "$work/source"
git -C "$work/source" -c advice.detachedHead=false checkout -q "${revision:-HEAD}"
mkdir -p "$work/source/third_party/toolkit"
cp -a "${sources[@]}" "$work/source/third_party/toolkit/"
# Both builds find the locales here: the second's et_EE.UTF-8, the first's C.UTF-8 in the system's folder.
mkdir -p "$work/locales"
localedef -i et_EE -f UTF-8 "$work/locales/et_EE.UTF-8"
export LOCPATH=$work/locales:/usr/lib/locale

build='bash scripts/build-toolkit.sh release &&
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null &&
  cmake --build build -j"$(nproc)" --target Glyphrake Forkmend GlyphrakeTree ForkmendTree compressed_docs >/dev/null &&
  cd build && cpack -G DEB -B ../package >/dev/null'
started=$(date +%s)
status=0
reprotest --verbosity 1 --variations="$variations" --store-dir="$work/store" -c "$build" "$work/source" 'package/*.deb' ||
  status=$?
echo "reprotest: status $status in $(( $(date +%s) - started )) s, variations $variations"
if [ "$status" = 0 ]; then rm -rf "$work"; else echo "reprotest: the packages of both builds are in $work/store"; fi
exit "$status"
