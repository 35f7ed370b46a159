#!/usr/bin/env bash
# Proves the README's two commands on a pristine Debian, with each of apt's two layouts, both with this
# machine's full privilege and with a stock container's: builds (or reuses) a minimal bookworm root with
# debootstrap from this machine's own Debian mirror, and makes two fresh copies of it that differ only in
# /etc/apt, where this machine's Debian entries (scripts/common.sh) are written one per line in
# /etc/apt/sources.list ("one-line", as debootstrap and the installer write it) or as deb822 stanzas in
# /etc/apt/sources.list.d/debian.sources ("deb822", as cloud images and containers have them). Each is a
# plain chroot: its / is no mount point. It clones the current commit into each root's /root (mode 0700,
# as root's home is) and runs, with chroot, `bash scripts/demo.sh` and then `bash scripts/test.sh` in both
# roots at the same time: in the one-line root with this machine's capabilities, where every row must
# run (a row that did not fails the check), and in the deb822 root with a stock container's capability
# set alone (Docker's default; capsh drops the rest, CAP_SYS_ADMIN and CAP_SYS_PTRACE among them), where a
# row that needs more says it is skipped, and why. It reports each command's status and time.
# Each command's output goes to standard output as it comes, each line headed by its root's name
# (ctest's closing lines, the rows skipped with their reasons, and the output of any failing row), so a
# log of this script shows what ran and what failed. Everything it mounts is unmounted and every
# process left in the roots ended, whatever happens.
#   bash scripts/check-fresh-machine.sh
# The pristine root is cached in /var/cache/glyphrake-fresh-machine/, keyed by the release and the
# date of this machine's apt lists; each run works on fresh copies of it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/common.sh"  # the apt reading; a failure ends with a line naming its command
release=bookworm
say() { echo "check-fresh-machine: $*"; }

export DEBIAN_FRONTEND=noninteractive
for p in debootstrap git libcap2-bin; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    apt-get install -y -qq --no-install-recommends "$p" >/dev/null
  fi
done

# This machine's Debian entries: its mirror serves debootstrap, all of them serve the roots.
apt_mirror
entries=$(apt_debian_entries)

lists=$(find /var/lib/apt/lists -maxdepth 1 -name '*Release' -printf '%TY%Tm%Td\n' 2>/dev/null | sort | tail -n 1)
cache=/var/cache/glyphrake-fresh-machine
pristine=$cache/$release-${lists:-nolists}
if [ ! -f "$pristine/.complete" ]; then
  say "building a minimal $release root from $mirror (once per apt-list date)"
  started=$(date +%s)
  rm -rf "$cache" && mkdir -p "$pristine"
  debootstrap --variant=minbase "$release" "$pristine" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log"; say "debootstrap failed"; exit 1; }
  touch "$pristine/.complete"
  say "root built in $(( $(date +%s) - started )) s"
fi

work=$(mktemp -d /var/tmp/fresh-machine.XXXXXX)
mounted=()
cleanup() {
  local p pids=()
  # Whatever still runs in a root (an interrupted command) ends first.
  for p in /proc/[0-9]*; do
    case "$(readlink "$p/root" 2>/dev/null)" in "$work"/*) pids+=("${p#/proc/}") ;; esac
  done
  if [ ${#pids[@]} -gt 0 ]; then kill -KILL "${pids[@]}" 2>/dev/null || true; sleep 1; fi
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  # Nothing may still be mounted below the roots before they are removed.
  if ! grep -q " $work/" /proc/mounts; then rm -rf "$work"; else say "left $work: still mounted"; fi
}
trap cleanup EXIT

# The machine's Debian entries in a layout: one-line, plain as debootstrap and the installer write them
# (no options: apt takes Debian's keys from /etc/apt/trusted.gpg.d/), or deb822 with their options as
# fields (arch=amd64,i386 is Architectures: amd64 i386, signed-by= Signed-By:).
write_entries() {
  case "$1" in
    one-line) awk -F'\t' '{ print "deb " $2 " " $3 " " $4 }' <<<"$entries" ;;
    deb822) awk -F'\t' '
      NR > 1 { print "" }
      { print "Types: deb"; print "URIs: " $2; print "Suites: " $3; print "Components: " $4
        n = split($5, opts, " ")
        for (i = 1; i <= n; i++) {
          k = opts[i]; sub(/=.*/, "", k); v = substr(opts[i], length(k) + 2); gsub(/,/, " ", v)
          if (k == "arch") k = "architectures"; else if (k == "lang") k = "languages"; else if (k == "target") k = "targets"
          m = split(k, w, "-"); k = ""
          for (j = 1; j <= m; j++) k = k (j > 1 ? "-" : "") toupper(substr(w[j], 1, 1)) substr(w[j], 2)
          print k ": " v
        } }' <<<"$entries" ;;
  esac
}

# A stock container's capability set (Docker's default). The deb822 root runs with these alone: every
# other capability of this machine's bounding set is dropped. CAP_SYS_CHROOT is among them, so the
# chroot into the root is allowed.
container_caps="audit_write chown dac_override fowner fsetid kill mknod net_bind_service net_raw setfcap setgid setpcap setuid sys_chroot"
dropped=$(capsh --print | awk -F'[=,]' -v keep=" $container_caps " '
  /^Bounding set =/ { for (i = 2; i <= NF; i++) if (index(keep, " " substr($i, 5) " ") == 0) list = list (list == "" ? "" : ",") $i }
  END { print list }')
# What a process started that way holds, checked before anything runs so.
held=$(capsh --drop="$dropped" -- -c 'capsh --decode=$(awk "/^CapEff:/ { print \$2 }" /proc/self/status)' |
       sed 's/^[^=]*=//; s/cap_//g' | tr , '\n' | LC_ALL=C sort | paste -sd' ')
if [ "$held" != "$container_caps" ]; then
  say "capsh --drop=$dropped leaves '$held', not a stock container's '$container_caps'"
  exit 1
fi

# A fresh root named for its layout: a copy of the pristine root with its own /etc/apt, the system's
# folders mounted, the current commit cloned into its /root. The root itself is no mount point, as in a
# plain chroot: set-up and the suite need none.
commit=$(git -C "$top" rev-parse HEAD)
prepare() {
  local layout=$1 root=$work/$1 m
  cp -a "$pristine" "$root"
  rm -f "$root/.complete" "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
  case "$layout" in
    one-line) write_entries one-line >"$root/etc/apt/sources.list" ;;
    deb822) write_entries deb822 >"$root/etc/apt/sources.list.d/debian.sources" ;;
  esac
  for m in dev dev/pts proc sys; do
    mount --bind "/$m" "$root/$m"
    mounted+=("$root/$m")
  done
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  chmod 0700 "$root/root"
  git clone -q --no-local "$top" "$root/root/repo"
  git -C "$root/root/repo" checkout -q "$commit"
  say "$layout: commit $commit in /root/repo of a fresh $release whose apt entries are:"
  find "$root/etc/apt" -name sources.list -o -name '*.sources' | while read -r f; do
    sed "s|^|$layout: ${f#"$root"}: |" "$f"
  done
}
prepare one-line
prepare deb822

# Runs a command ($2) in a root ($1), the deb822 root's with a stock container's capabilities alone; its
# output's lines go out headed by the root's name and into $work/<root>.log. Reports its status and
# time, and returns its status.
run() {
  local layout=$1 command=$2 started status=0 took as=()
  if [ "$layout" = deb822 ]; then as=(capsh "--drop=$dropped" -- -c 'exec "$@"' capsh); fi
  started=$(date +%s)
  say "$layout: running '$command'"
  "${as[@]}" chroot "$work/$layout" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 /bin/bash -c "cd /root/repo && $command" 2>&1 | tee -a "$work/$layout.log" | sed -u "s/^/$layout| /" ||
    status=$?
  took=$(( $(date +%s) - started ))
  if [ "$status" = 0 ]; then
    say "$layout: '$command' passed in ${took} s"
  else
    say "$layout: '$command' FAILED with status $status after ${took} s (its output is above)"
  fi
  return "$status"
}

say "one-line: runs with this machine's capabilities; deb822: with a stock container's ($container_caps)," \
    "capsh --drop=$dropped"
started=$(date +%s)
{ run deb822 "bash scripts/demo.sh" && run deb822 "bash scripts/test.sh"; } &
background=$!
failed=0
if ! { run one-line "bash scripts/demo.sh" && run one-line "bash scripts/test.sh"; }; then failed=1; fi
if ! wait "$background"; then failed=1; fi
# With this machine's full privilege every row runs; one that did not would hide its fault.
if grep -q '^The following tests did not run:' "$work/one-line.log"; then
  say "one-line: rows did not run with this machine's capabilities (ctest lists them above)"
  failed=1
fi
say "both roots done in $(( $(date +%s) - started )) s, $([ "$failed" = 0 ] && echo passed || echo FAILED)"
exit "$failed"
