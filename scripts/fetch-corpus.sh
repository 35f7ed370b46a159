#!/usr/bin/env bash
# Gathers real documents for the corpus rows (tools/Glyphrake/tests/RealDocumentsTest.cpp): the test
# data of other projects' Debian source packages (image, audio, video and PDF libraries, many of their
# files inputs that once broke those readers), and the toolkit's own sample documents from its source
# tree (third_party/toolkit/exempi-<version>/, which scripts/setup.sh unpacks).
#
# The corpus lands in third_party/corpus/<package>/<path in the package's tree>, with
# third_party/corpus/manifest.tsv (package, version, path, size, sha256, and the type that let the file
# in). Only files the toolkit has business with are kept: by name, an extension it reads, scans or
# refuses (the type is that extension); without such a name, a document `file` recognises as one of
# those types (the type is its MIME type). Files larger than 20 MiB are left out, as are
# empty ones and second copies of the same bytes. The downloaded source packages stay in
# third_party/corpus-sources/; third_party/corpus/.stamp holds a hash of this script and of the
# versions apt offers, and a run whose stamp matches does nothing. It also holds real AppleDouble header
# files with the files they describe, in third_party/corpus/appledouble/ (see below).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/common.sh  # a failure ends with a line naming its command
corpus=$top/third_party/corpus
sources=$top/third_party/corpus-sources
maxSize=$((20 * 1024 * 1024))

# Package and the folders of its upstream tree that hold test data.
packages=(
  "exiv2 test/data"
  "pillow Tests/images"
  "taglib tests/data"
  "qpdf qpdf/qtest examples/qtest libtests/qtest fuzz"
  "libwebp examples webp_js"
  "libheif fuzzing/corpus examples"
  "tiff test/images"
  "libpng1.6 contrib/testpngs contrib/pngsuite"
  "giflib pic tests"
  "imagemagick PerlMagick/t"
  "tracker-miners tests"
  "libextractor src/plugins/testdata"
)
# Extensions the toolkit reads with a handler, by name or by content, scans, or refuses (raw camera files).
extensions='jpg|jpeg|tif|tiff|dng|gif|png|psd|webp|heic|heif|avif|svg|pdf|ps|eps|ai|indd|swf|flv|mov|mp4|m4v|m4a'
extensions+='|f4v|3gp|3g2|avi|wav|aif|aiff|aifc|mp3|wma|wmv|asf|mpg|mpeg|m2v|mxf|xmp'
extensions+='|crw|cr2|cr3|nef|orf|pef|arw|rw2|mrw|sr2|srf|erf|dcr|kdc|mos|3fr|raw'
# The same types as `file --mime-type` names them, for files without such an extension.
mimeTypes='image/(jpeg|tiff|png|gif|webp|heic|heif|avif|vnd\.adobe\.photoshop|svg\+xml|x-eps|x-canon-.*|x-nikon-.*)'
mimeTypes+='|application/(pdf|postscript|x-shockwave-flash|mxf)|audio/(mpeg|x-wav|x-aiff|x-m4a)'
mimeTypes+='|video/(mp4|quicktime|x-msvideo|x-flv|x-ms-asf|mpeg)'

exempiVersion=$(sed -n 's/^version=//p' patches/exempi/source)
exempiTree=$top/third_party/toolkit/exempi-$exempiVersion
[ -d "$exempiTree/samples" ] ||
  { echo "fetch-corpus: no toolkit source in $exempiTree: run bash scripts/setup.sh first" >&2; exit 1; }

mkdir -p "$top/third_party"
exec 9>"$top/third_party/.corpus.lock"
flock 9

# "package version" for every version of each source package apt offers.
names=()
for entry in "${packages[@]}"; do
  names+=("${entry%% *}")
done
versions=$(apt-cache showsrc --only-source "${names[@]}" 2>/dev/null |
           awk '/^Package: / { p = $2 } /^Version: / { print p, $2 }' | sort -u)
for package in "${names[@]}"; do
  grep -q "^$package " <<<"$versions" ||
    { echo "fetch-corpus: apt offers no source of $package: are deb-src entries configured (scripts/setup.sh)?" >&2
      exit 1; }
done
key=$({ cat "$top/scripts/fetch-corpus.sh"; echo "exempi $exempiVersion"; echo "$versions"; } | sha256sum | cut -c1-16)
if [ -f "$corpus/.stamp" ] && [ "$(cat "$corpus/.stamp")" = "$key" ]; then
  echo "fetch-corpus: $corpus is up to date ($(($(wc -l <"$corpus/manifest.tsv") - 1)) files)"
  exit 0
fi

started=$SECONDS
work=$(mktemp -d "$top/third_party/corpus-work.XXXXXX")
trap 'rm -rf "$work"' EXIT
new=$work/corpus
mkdir -p "$new" "$sources"
printf 'package\tversion\tpath\tsize\tsha256\ttype\n' >"$new/manifest.tsv"
declare -A seen=()    # sha256 of every document already in the corpus
declare -A used=()    # source package files still in use
skippedLarge=0

# Copies the chosen documents of one unpacked tree ($3, its top folder) into the corpus.
collect() {
  local package=$1 version=$2 tree=$3
  local -a unnamed=() chosen=() kept=()
  local -A types=() sizes=()
  local path size mime sum
  while IFS=' ' read -r -d '' size path; do
    # Names the manifest or sha256sum's output could not carry as they are.
    case "$path" in *$'\t'* | *$'\n'* | *\\*) continue ;; esac
    if [ "$size" -gt "$maxSize" ]; then
      skippedLarge=$((skippedLarge + 1))
    elif [[ "${path,,}" =~ \.($extensions)$ ]]; then
      chosen+=("$path")
      types[$path]=${BASH_REMATCH[1]}
    else
      unnamed+=("$path")
    fi
    sizes[$path]=$size
  done < <(find "$tree" -type f -size +0 -printf '%s %P\0' | sort -z -t' ' -k2)
  cd "$tree"
  if [ ${#unnamed[@]} -gt 0 ]; then
    while IFS=$'\t' read -r path mime; do
      mime=${mime# }
      if [[ "$mime" =~ ^($mimeTypes)$ ]]; then
        chosen+=("$path")
        types[$path]=$mime
      fi
    done < <(printf '%s\0' "${unnamed[@]}" | xargs -0 file -N --mime-type -F $'\t' --)
  fi
  if [ ${#chosen[@]} -gt 0 ]; then
    while read -r sum path; do
      [ -z "${seen[$sum]:-}" ] || continue
      seen[$sum]=1
      kept+=("$path")
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$package" "$version" "$package/$path" "${sizes[$path]}" "$sum" \
        "${types[$path]}" >>"$new/manifest.tsv"
    done < <(printf '%s\0' "${chosen[@]}" | xargs -0 sha256sum --)
  fi
  mkdir -p "$new/$package"
  [ ${#kept[@]} -eq 0 ] || printf '%s\0' "${kept[@]}" | xargs -0 cp --parents -t "$new/$package" --
  cd "$top"
}

# The toolkit's own samples, from the source tree the toolkit is built from.
mkdir -p "$work/exempi/samples" "$work/exempi/exempi"
cp -r "$exempiTree/samples/testfiles" "$work/exempi/samples/"
cp -r "$exempiTree/exempi/tests" "$work/exempi/exempi/"
collect exempi "$exempiVersion" "$work/exempi"

# Its arguments, Debian versions, newest first (a handful at most).
newestFirst() {
  local sorted=() v i
  for v in "$@"; do
    i=${#sorted[@]}
    sorted+=("$v")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[i - 1]}" lt "$v"; do
      sorted[i]=${sorted[i - 1]}
      i=$((i - 1))
    done
    sorted[i]=$v
  done
  printf '%s\n' "${sorted[@]}"
}

failed=()
for entry in "${packages[@]}"; do
  read -r package folders <<<"$entry"
  # The newest version whose files the mirror still has.
  version=""
  for v in $(newestFirst $(sed -n "s/^$package //p" <<<"$versions")); do
    if (cd "$sources" && apt-get source --download-only -qq -o APT::Sandbox::User=root "$package=$v" \
          >"$work/apt.log" 2>&1); then
      version=$v
      break
    fi
  done
  if [ -z "$version" ]; then
    echo "fetch-corpus: $package: no version apt offers could be downloaded:" >&2
    sed 's/^/  /' "$work/apt.log" >&2
    failed+=("$package")
    continue
  fi
  dsc=$sources/${package}_${version#*:}.dsc
  used[${dsc##*/}]=1
  # The upstream tarballs the .dsc lists (a native package has one tarball of everything).
  tarballs=$(awk '/^Files:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $3 }' "$dsc")
  patterns=()
  for folder in $folders; do
    patterns+=("*/$folder/*")
  done
  mkdir -p "$work/$package"
  for tarball in $tarballs; do
    used[$tarball]=1
    case "$tarball" in *.debian.tar.* | *.asc | *.diff.*) continue ;; esac
    tar -xf "$sources/$tarball" -C "$work/$package" --wildcards "${patterns[@]}" \
      2>/dev/null || true
  done
  tree=$(find "$work/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ -z "$tree" ]; then
    echo "fetch-corpus: $package $version: none of its folders ($folders) in its source" >&2
    failed+=("$package")
    continue
  fi
  collect "$package" "$version" "$tree"
  rm -rf "$work/$package"
done

# Real AppleDouble header files, for ForkmendTree's rows, in appledouble/<package>/: the examples of the
# chuck language came from a Mac with a ._ file beside many of them, and Debian ships them as they are.
# The archive serves the binary package (its source tarball is not always there): each ._ file that
# begins with the AppleDouble magic is kept with the file it describes.
appledouble=chuck-data
if (cd "$sources" && apt-get download -qq -o APT::Sandbox::User=root "$appledouble" >"$work/apt.log" 2>&1); then
  deb=$(ls -t "$sources/${appledouble}"_*.deb | head -n 1)
  used[${deb##*/}]=1
  mkdir -p "$work/deb" "$new/appledouble/$appledouble"
  dpkg-deb -x "$deb" "$work/deb"
  (cd "$work/deb/usr/share/doc/$appledouble" &&
   find . -name '._*' -type f -print0 | while IFS= read -r -d '' header; do
     companion=$(dirname "$header")/$(basename "$header" | cut -c3-)
     [ "$(head -c 4 "$header" | od -An -tx1 | tr -d ' \n')" = 00051607 ] && [ -f "$companion" ] || continue
     cp --parents -t "$new/appledouble/$appledouble" -- "$header" "$companion"
   done)
  echo "fetch-corpus: $(find "$new/appledouble" -name '._*' | wc -l) AppleDouble headers of $appledouble in" \
       "$corpus/appledouble"
else
  echo "fetch-corpus: $appledouble could not be downloaded:" >&2
  sed 's/^/  /' "$work/apt.log" >&2
  failed+=("$appledouble")
fi

# Downloads of versions no longer used.
for file in "$sources"/*; do
  [ -e "$file" ] && [ -z "${used[${file##*/}]:-}" ] && rm -f "$file"
done

{ head -n 1 "$new/manifest.tsv"; tail -n +2 "$new/manifest.tsv" | LC_ALL=C sort -t$'\t' -k3,3; } >"$work/manifest.tsv"
mv "$work/manifest.tsv" "$new/manifest.tsv"
files=$(($(wc -l <"$new/manifest.tsv") - 1))
bytes=$(awk -F'\t' 'NR > 1 { total += $4 } END { print total + 0 }' "$new/manifest.tsv")
# Only a complete corpus is stamped, so a package that failed is tried again on the next run.
[ ${#failed[@]} -eq 0 ] && echo "$key" >"$new/.stamp"
rm -rf "$corpus"
mv "$new" "$corpus"
echo "fetch-corpus: $files files, $((bytes / 1024 / 1024)) MiB in $corpus ($((SECONDS - started)) s;" \
     "$skippedLarge over 20 MiB left out; source packages: $(du -sh "$sources" | cut -f1))"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fetch-corpus: FAILED for ${failed[*]}: the corpus lacks their documents" >&2
  exit 1
fi
