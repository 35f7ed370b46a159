#!/usr/bin/env bash
# Proves the README's two commands on a pristine Debian: builds (or reuses) a minimal bookworm root with
# debootstrap from this machine's own apt source, clones the current commit into its /root (mode 0700,
# as root's home is), runs `bash scripts/demo.sh` and then `bash scripts/test.sh` inside it with chroot,
# and reports each command's status and time. Each command's output goes to standard output as it comes
# (ctest's closing lines, and the output of any failing row), so a log of this script shows what ran and
# what failed. Everything it mounts is unmounted, whatever happens.
#   bash scripts/check-fresh-machine.sh
# The pristine root is cached in /var/cache/glyphrake-fresh-machine/, keyed by the release and the
# date of this machine's apt lists; each run works on a fresh copy of it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
release=bookworm
say() { echo "check-fresh-machine: $*"; }

export DEBIAN_FRONTEND=noninteractive
for p in debootstrap git; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    apt-get install -y -qq --no-install-recommends "$p" >/dev/null
done

# The machine's own binary entries: the first URI serves debootstrap, all of them serve the new root.
entries=$(mktemp)
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  awk 'BEGIN { RS=""; ORS="\n\n" } /(^|\n)Types:[^\n]*(^| )deb( |\n|$)/' "$f" | sed 's/^Types:.*/Types: deb/' >>"$entries"
done
if [ -f /etc/apt/sources.list ]; then
  grep -E '^deb ' /etc/apt/sources.list >>"$entries" || true
fi
mirror=$(awk '/^URIs:/ { print $2; exit } /^deb / { print ($2 ~ /^\[/ ? $3 : $2); exit }' "$entries")
[ -n "$mirror" ] || { say "no Debian mirror in this machine's apt configuration"; exit 1; }

lists=$(find /var/lib/apt/lists -maxdepth 1 -name '*Release' -printf '%TY%Tm%Td\n' 2>/dev/null | sort | tail -n 1)
cache=/var/cache/glyphrake-fresh-machine
pristine=$cache/$release-${lists:-nolists}
if [ ! -f "$pristine/.complete" ]; then
  say "building a minimal $release root from $mirror (once per apt-list date)"
  started=$(date +%s)
  rm -rf "$cache" && mkdir -p "$pristine"
  debootstrap --variant=minbase "$release" "$pristine" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log"; say "debootstrap failed"; exit 1; }
  rm -f "$pristine/etc/apt/sources.list"
  if grep -q '^Types:' "$entries"; then
    cp "$entries" "$pristine/etc/apt/sources.list.d/machine.sources"
  else
    cp "$entries" "$pristine/etc/apt/sources.list"
  fi
  touch "$pristine/.complete"
  say "root built in $(( $(date +%s) - started )) s"
fi

work=$(mktemp -d /var/tmp/fresh-machine.XXXXXX)
root=$work/root
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  # Nothing may still be mounted below the root before it is removed.
  if ! grep -q " $root/" /proc/mounts; then rm -rf "$work"; else say "left $work: still mounted"; fi
  rm -f "$entries"
}
trap cleanup EXIT

cp -a "$pristine" "$root"
for m in dev dev/pts proc sys; do
  mount --bind "/$m" "$root/$m"
  mounted+=("$root/$m")
done
cp /etc/resolv.conf "$root/etc/resolv.conf"

commit=$(git -C "$top" rev-parse HEAD)
chmod 0700 "$root/root"
git clone -q --no-local "$top" "$root/root/repo"
git -C "$root/root/repo" checkout -q "$commit"
say "commit $commit in /root/repo of a fresh $release"

failed=0
for command in "bash scripts/demo.sh" "bash scripts/test.sh"; do
  started=$(date +%s)
  status=0
  say "running '$command'"
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 /bin/bash -c "cd /root/repo && $command" 2>&1 || status=$?
  took=$(( $(date +%s) - started ))
  if [ "$status" = 0 ]; then
    say "'$command' passed in ${took} s"
  else
    say "'$command' FAILED with status $status after ${took} s (its output is above)"
    failed=1
    break
  fi
done
exit "$failed"
