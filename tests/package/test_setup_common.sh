#!/usr/bin/env bash
# What the set-up scripts share (scripts/common.sh), as they use it:
# - its reading of the apt configuration, over a table of configurations, each in a folder of its own
#   that apt and the reading are pointed at by APT_CONFIG (a file setting Dir::Etc), as a user may point
#   apt elsewhere; the machine's own /etc/apt is neither read nor changed. For each: the mirror it finds
#   (or, for none, its own message naming the row's files and a non-zero status); the entries it reads,
#   against apt's own reading of the same configuration; and the deb-src entries set-up adds, which must
#   land in the folder apt reads, be taken by apt without a conflict and give the source indexes of
#   every Debian entry (or, where the row has deb-src entries, nothing added);
# - its failure line, over a table of scripts that fail (or do not) in the ways the scripts can.
#   tests/package/test_setup_common.sh [source folder]
# Needs no privilege, no namespace and no mount: it runs as any user, in a chroot and in a container.
set -euo pipefail
top=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
common=$top/scripts/common.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Rows of apt configurations: "### name | the mirror expected, or none", then each file under /etc/apt as
# "== path" and its lines.
rows=$(cat <<'EOF'
### deb822 only, as cloud images and containers have it | http://deb.debian.org/debian
== sources.list.d/debian.sources
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
### one-line only, as debootstrap writes it | http://deb.debian.org/debian
== sources.list
deb http://deb.debian.org/debian bookworm main
### one-line only, as the installer writes it (a CD entry, deb-src entries, a trailing slash) | http://ftp.de.debian.org/debian
== sources.list
#deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1 with firmware 20240210-11:28]/ bookworm contrib main non-free-firmware

deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1 with firmware 20240210-11:28]/ bookworm contrib main non-free-firmware
deb http://ftp.de.debian.org/debian/ bookworm main non-free-firmware
deb-src http://ftp.de.debian.org/debian/ bookworm main non-free-firmware

deb http://security.debian.org/debian-security bookworm-security main non-free-firmware
deb-src http://security.debian.org/debian-security bookworm-security main non-free-firmware

# bookworm-updates, to get updates before a point release is made;
deb http://ftp.de.debian.org/debian/ bookworm-updates main non-free-firmware
deb-src http://ftp.de.debian.org/debian/ bookworm-updates main non-free-firmware
### both layouts: sources.list is read first | http://ftp.fr.debian.org/debian
== sources.list
deb http://ftp.fr.debian.org/debian bookworm main contrib
== sources.list.d/debian.sources
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
### both layouts: sources.list holds only a comment, as on cloud images | http://deb.debian.org/debian
== sources.list
# See /etc/apt/sources.list.d/debian.sources
== sources.list.d/debian.sources
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
### options in brackets | http://deb.debian.org/debian
== sources.list
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb [ arch=amd64,i386 ] http://deb.debian.org/debian bookworm-updates main contrib
deb [trusted=yes] http://deb.debian.org/debian-security bookworm-security main
### options as deb822 fields, field names in any case | https://deb.debian.org/debian
== sources.list.d/debian.sources
types: deb
uris: https://deb.debian.org/debian
suites: bookworm
components: main
architectures: amd64 i386
SIGNED-BY: /usr/share/keyrings/debian-archive-keyring.gpg
### a security entry first, one-line | http://deb.debian.org/debian
== sources.list
deb http://security.debian.org/debian-security bookworm-security main
deb http://deb.debian.org/debian bookworm main
### a security entry first, deb822 | http://deb.debian.org/debian
== sources.list.d/debian.sources
Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main

Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
### other archives and a disabled stanza first | http://deb.debian.org/debian
== sources.list.d/0-docker.list
deb [arch=amd64 signed-by=/etc/apt/keyrings/docker.gpg] https://download.docker.com/linux/debian bookworm stable
== sources.list.d/1-nodesource.sources
Types: deb
URIs: https://deb.nodesource.com/node_20.x
Suites: nodistro
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBFdDN1ABEADaNd/I3j3tn40deQNgz7hB2NvT+syXe6k4ZmdiEcOfBvFrkS8B
 -----END PGP PUBLIC KEY BLOCK-----
== sources.list.d/2-off.sources
Types: deb
URIs: http://ftp.it.debian.org/debian
Suites: bookworm
Components: main
Enabled: no
== sources.list.d/debian.sources
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
== sources.list.d/debian.sources.bak
Types: deb
URIs: http://ftp.uk.debian.org/debian
Suites: bookworm
Components: main
### elsewhere, as apt.conf.d names it (the files of the usual names are not apt's) | http://ftp.nl.debian.org/debian
== apt.conf.d/50elsewhere
Dir::Etc::SourceList "mirrors.list";
Dir::Etc::SourceParts "mirrors.d";
== mirrors.list
deb http://ftp.nl.debian.org/debian bookworm main
== mirrors.d/security.sources
Types: deb
URIs: http://security.debian.org/debian-security
Suites: bookworm-security
Components: main
== sources.list
deb http://ftp.uk.debian.org/debian bookworm main
== sources.list.d/debian.sources
Types: deb-src
URIs: http://ftp.uk.debian.org/debian
Suites: bookworm
Components: main
### none: no file at all | none
### none: only comments, other archives and security | none
== sources.list
# deb http://deb.debian.org/debian bookworm main
deb http://security.debian.org/debian-security bookworm-security main
deb [signed-by=/etc/apt/keyrings/docker.gpg] https://download.docker.com/linux/debian bookworm stable
EOF
)

# Splits the rows into $work/rows/<n>/: name, mirror, etc/ with the files, and apt.conf, which points apt
# at that etc/ in place of /etc/apt.
awk -v out="$work/rows" '
  /^### / { n++; split(substr($0, 5), f, / \| /); dir = out "/" n
            system("mkdir -p " dir "/etc/apt.conf.d " dir "/etc/sources.list.d")
            print f[1] > (dir "/name"); print f[2] > (dir "/mirror")
            print "Dir::Etc \"" dir "/etc/\";" > (dir "/apt.conf"); file = ""; next }
  /^== / { file = dir "/etc/" substr($0, 4); folder = file; sub(/\/[^\/]*$/, "", folder)
           system("mkdir -p " folder); next }
  file != "" { print > file }' <<<"$rows"

# apt's reading and ours, as "type URI suite component" (a CD's entries are no mirror's).
targets() {
  apt-get indextargets --no-release-info --format '$(TARGET_OF) $(SITE) $(RELEASE) $(COMPONENT)' |
    awk '!/ cdrom:/' | sort -u
}
expand() { awk -F'\t' '{ n = split($4, c, " "); for (i = 1; i <= n; i++) print $1, $2, $3, c[i] }' | sort -u; }

# Each row: apt_mirror as build-toolkit.sh calls it, apt_entries against apt's own reading, then the
# deb-src entries set-up adds (apt_derive_sources) and apt's reading with them.
for row in "$work"/rows/*; do
  name=$(cat "$row/name")
  want=$(cat "$row/mirror")
  # apt, and the scripts through it, read the row's configuration and nothing of /etc/apt.
  export APT_CONFIG=$row/apt.conf
  status=0
  bash -c '. "$1"; apt_mirror; echo "$mirror"' build-toolkit.sh "$common" >"$row/mirror.out" 2>"$row/mirror.err" || status=$?
  if [ "$want" = none ]; then
    [ "$status" != 0 ] || fail "$name: status 0 and mirror '$(cat "$row/mirror.out")', expected none"
    grep -qF "build-toolkit.sh: no Debian mirror in this machine's apt configuration: $row/etc/sources.list and $row/etc/sources.list.d/*.list, *.sources have no enabled entry" "$row/mirror.err" ||
      fail "$name: not its own message naming the row's files: $(cat "$row/mirror.err")"
    ! grep -q 'failed with status' "$row/mirror.err" || fail "$name: a failure line beside its message"
  else
    [ "$status" = 0 ] && [ "$(cat "$row/mirror.out")" = "$want" ] ||
      fail "$name: mirror '$(cat "$row/mirror.out")' (status $status, $(cat "$row/mirror.err")), expected $want"
  fi

  targets >"$row/apt.out" 2>"$row/apt.err" || echo "apt-get indextargets failed" >>"$row/apt.err"
  [ ! -s "$row/apt.err" ] || fail "$name: apt could not read the row's configuration: $(cat "$row/apt.err")"
  bash -c '. "$1"; apt_entries' setup.sh "$common" | expand >"$row/ours.out"
  diff -u "$row/apt.out" "$row/ours.out" >"$row/diff" ||
    fail "$name: entries read differ from apt's own (- apt, + ours):"$'\n'"$(cat "$row/diff")"

  bash -c '. "$1"; apt_debian_entries' setup.sh "$common" | expand | sed 's/^deb /deb-src /' >"$row/src.want"
  status=0
  bash -c '. "$1"; apt_derive_sources; echo "$derived"' setup.sh "$common" >"$row/derived.out" 2>"$row/derived.err" ||
    status=$?
  found=$(find "$row/etc" -name derived-src.list)
  if grep -q '^deb-src ' "$row/apt.out"; then
    [ "$status" = 0 ] && [ -z "$(cat "$row/derived.out")" ] && [ -z "$found" ] ||
      fail "$name: the row has deb-src entries, yet set-up added ${found:-nothing} (status $status):" \
           "$(cat "$row/derived.out" "$row/derived.err")"
  elif [ ! -s "$row/src.want" ]; then
    [ "$status" != 0 ] && grep -q "^setup.sh: no Debian mirror" "$row/derived.err" && [ -z "$found" ] ||
      fail "$name: no Debian entry, yet set-up went on (status $status, added ${found:-nothing}):" \
           "$(cat "$row/derived.out" "$row/derived.err")"
  else
    # Where apt itself reads further files.
    eval "$(apt-config shell parts Dir::Etc::sourceparts/d)"
    file=${parts}derived-src.list
    [ "$status" = 0 ] && [ "$(head -n 1 "$row/derived.out")" = "setup: added $file, deb-src entries copied from this machine's Debian entries, so that apt-get source can fetch the test corpus" ] &&
      [ "$(tail -n 1 "$row/derived.out")" = "$file" ] && [ "$found" = "$file" ] ||
      fail "$name: set-up added ${found:-nothing}, expected $file (status $status): $(cat "$row/derived.out" "$row/derived.err")"
    targets 2>"$row/src.err" | awk '/^deb-src /' >"$row/src.out" || echo "apt-get indextargets failed" >>"$row/src.err"
    [ ! -s "$row/src.err" ] || fail "$name: apt refused the derived deb-src entries: $(cat "$row/src.err")"
    diff -u "$row/src.want" "$row/src.out" >"$row/diff" ||
      fail "$name: deb-src entries (- Debian entries, + what apt offers with the derived ones):"$'\n'"$(cat "$row/diff")"
  fi
done
unset APT_CONFIG

# Rows of scripts that source scripts/common.sh: name ^ status expected ^ failure line expected on standard
# error ("" for none; the script's other output is not checked) ^ the script's lines after the source.
while IFS='^' read -r name want line body; do
  printf '. "%s"\n%b\n' "$common" "$body" >"$work/script.sh"
  status=0
  (cd "$work" && bash script.sh >/dev/null 2>"$work/err") || status=$?
  got=$(grep 'failed with status' "$work/err" || true)
  if [ "$status" != "$want" ] || [ "$got" != "$line" ]; then
    fail "failure line, $name: status $status, standard error:"$'\n'"$(cat "$work/err")"$'\n'"expected status $want and: $line"
  fi
done <<'EOF'
a command^1^script.sh: line 3: 'false' failed with status 1^true\nfalse\necho not reached
a pipeline^3^script.sh: line 2: a pipeline ending in 'cat' failed with status 3 (its commands' statuses: 3 0)^(exit 3) | cat\necho not reached
a command in a function^2^script.sh: line 3: 'ls /nonexistent' failed with status 2^f() {\n  ls /nonexistent; echo not reached; }\nf
a command substitution^1^script.sh: line 2: 'x=$(false; echo not reached)' failed with status 1^x=$(false; echo not reached)\necho "$x"
a subshell^1^script.sh: line 2: '( false; echo not reached )' failed with status 1^( false; echo not reached )\necho not reached
failures tolerated with || or if, as scripts/test.sh and the others do^0^^s=0\nbash -c 'exit 4' || s=$?\n{ true && false; } || s=$?\nf() { false; echo tolerated; }\nf || s=$?\nif ! ls /nonexistent; then s=$((s + 1)); fi\n[ "$s" = 2 ]
a failure with its own message^1^^echo "script: this is why" >&2\nexit 1
EOF

[ "$failures" = 0 ] && echo "all rows passed" && exit 0
echo "$failures row(s) failed"
exit 1
