#!/usr/bin/env bash
# Restoring an unzipped __MACOSX tree onto its files: for every <folder>/__MACOSX/<path>/._<name>, the
# attributes the header file holds (Finder info, resource fork, quarantine, tags, ...) become extended
# attributes of <folder>/<path>/<name>, and its dates that file's times; the contents stay as unzip wrote
# them. recipes/README.md explains it.
#
#   restore-macosx.sh [--remove] <folder>
#
#   --remove   remove each header file once restored, and then the folders of __MACOSX left empty;
#              header files that could not be restored stay
#
# FORKMEND names the program (default: Forkmend on the PATH). A header file whose file is missing, or that
# Forkmend cannot restore, is reported on standard error and the others go on. Standard output: a count.
# Exit status 0 when every header file was restored, 1 when one was not, 2 for a wrong call.
set -uo pipefail
me=restore-macosx

usage() { echo "usage: $me.sh [--remove] <folder>" >&2; exit 2; }
remove=0
case ${1-} in --remove) remove=1; shift ;; esac
[ $# = 1 ] || usage
folder=${1%/}
case $folder in -*) folder=./$folder ;; esac
[ -d "$folder/__MACOSX" ] || { echo "$me: no __MACOSX folder in $1" >&2; exit 2; }
forkmend=${FORKMEND:-Forkmend}

# The restored attributes are held by a temporary file on the files' own file system: /tmp may be a tmpfs
# that stores no user attributes.
scratch=$(mktemp -d "$folder/__MACOSX/.restore-macosx.XXXXXX") || exit 1
trap 'rm -rf -- "$scratch"' EXIT
temporary=$scratch/restored
mark=$scratch/mark

# A folder takes no attributes from cp onto it: each one is set by hand, and the times with touch.
restore_onto_folder() { # <temporary> <folder> <with times: 0|1>
  local name value
  while IFS='=' read -r name value; do
    [ -n "$name" ] && [ "${name:0:1}" != '#' ] || continue
    setfattr -n "$name" -v "$value" -- "$2" || return 1
  done < <(getfattr -d -m '^user\.' -e hex --absolute-names -- "$1")
  [ "$3" = 0 ] || touch -r "$1" -- "$2"
}

restored=0 failed=0
failure() { echo "$me: $*" >&2; failed=$((failed + 1)); }
while IFS= read -r -d '' header; do
  relative=${header#"$folder/__MACOSX/"}
  name=${relative##*/}
  case $relative in */*) file=$folder/${relative%/*}/${name#._} ;; *) file=$folder/${name#._} ;; esac
  if [ -L "$file" ]; then
    failure "$file is a symbolic link, which takes no user attributes here; $header stays"
    continue
  elif [ ! -e "$file" ]; then
    failure "$file is missing; $header stays"
    continue
  elif [ ! -f "$file" ] && [ ! -d "$file" ]; then
    failure "$file is neither a file nor a folder; $header stays"
    continue
  fi
  touch -- "$mark"
  said=$("$forkmend" "$header" "$temporary")
  status=$?
  if [ $status != 0 ]; then
    failure "Forkmend could not restore $header (exit status $status${said:+: $said}); $file is unchanged"
    rm -f -- "$temporary"
    continue
  fi
  # Forkmend sets the times only from a dates entry, which macOS leaves out of most header files: a file
  # without one would take the time of this run, so the times come across only when they are older than
  # the run (the file keeps the times unzip gave it otherwise).
  with_times=0
  [ "$temporary" -ot "$mark" ] && with_times=1
  if [ -d "$file" ]; then
    restore_onto_folder "$temporary" "$file" "$with_times"
  else
    # --attributes-only: the contents of the file are not touched; -T: the file itself, not a folder's entry.
    preserve=xattr
    [ "$with_times" = 0 ] || preserve=xattr,timestamps
    cp --attributes-only --preserve="$preserve" -T -- "$temporary" "$file"
  fi
  status=$?
  rm -f -- "$temporary"
  if [ $status != 0 ]; then
    failure "the attributes of $header could not all be set on $file"
    continue
  fi
  restored=$((restored + 1))
  [ "$remove" = 0 ] || rm -f -- "$header"
done < <(find "$folder/__MACOSX" -type d -name '.restore-macosx.*' -prune -o -type f -name '._*' -print0)

rm -rf -- "$scratch"
[ "$remove" = 0 ] || find "$folder/__MACOSX" -depth -type d -empty -delete
echo "$me: $restored restored, $failed not"
[ "$failed" = 0 ]
