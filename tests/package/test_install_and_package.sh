#!/usr/bin/env bash
# cmake --install honours the prefix; the Debian package passes lintian without an error or warning
# and installs into a scratch root from which all four programs run.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in bin/Glyphrake bin/Forkmend bin/GlyphrakeTree bin/ForkmendTree \
         share/man/man1/Glyphrake.1.gz share/man/man1/Forkmend.1.gz share/man/man1/GlyphrakeTree.1.gz \
         share/man/man1/ForkmendTree.1.gz share/doc/glyphrake-forkmend/copyright share/doc/glyphrake-forkmend/changelog.gz; do
  [ -f "$scratch/prefix/$f" ] || fail "cmake --install left no $f"
done

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" >/dev/null)
deb=$(ls "$scratch"/deb/*.deb)
case "$(basename "$deb")" in glyphrake-forkmend_1.0.0_*.deb) ;; *) fail "package file $deb" ;; esac
[ "$(dpkg-deb -f "$deb" Package)" = glyphrake-forkmend ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libexpat1 zlib1g; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# Every tag of severity error or warning fails; --pedantic shows the rest, for the log.
lintian --pedantic --display-info "$deb" 2>/dev/null | tee "$scratch/lintian.txt"
! grep -qE '^[EW]: ' "$scratch/lintian.txt" || fail "lintian reports errors or warnings"

root="$scratch/root"
dpkg -x "$deb" "$root"
for f in usr/bin/Glyphrake usr/bin/Forkmend usr/bin/GlyphrakeTree usr/bin/ForkmendTree \
         usr/share/man/man1/Glyphrake.1.gz usr/share/man/man1/Forkmend.1.gz usr/share/man/man1/GlyphrakeTree.1.gz \
         usr/share/man/man1/ForkmendTree.1.gz; do
  [ -f "$root/$f" ] || fail "package has no $f"
done
gzip -dc "$root/usr/share/man/man1/GlyphrakeTree.1.gz" | grep -q '^\.TH GLYPHRAKETREE 1 ' ||
  fail "GlyphrakeTree.1.gz in the package is not the GlyphrakeTree page"
gzip -dc "$root/usr/share/man/man1/ForkmendTree.1.gz" | grep -q '^\.TH FORKMENDTREE 1 ' ||
  fail "ForkmendTree.1.gz in the package is not the ForkmendTree page"

"$build/samples/make_samples" "$scratch"
cd "$scratch"
"$root/usr/bin/Glyphrake" fonts.jpg fonts.xml >out.txt || fail "Glyphrake from the package: status $?"
grep -q '<PostScriptName>SampleSans-Bold</PostScriptName>' fonts.xml || fail "report from the package"
"$root/usr/bin/Forkmend" letter.as letter.txt || fail "Forkmend from the package: status $?"
[ "$(getfattr --only-values -n user.com.apple.FinderInfo letter.txt | head -c 8)" = TEXTttxt ] || fail "FinderInfo"
mkdir -p tree/sub && cp fonts.jpg tree/sub/
"$root/usr/bin/GlyphrakeTree" tree treeOut >tree.txt 2>tree.err || fail "GlyphrakeTree from the package: status $?"
grep -q '^documents: 1$' tree.txt || fail "GlyphrakeTree summary: $(cat tree.txt)"
grep -q '<PostScriptName>SampleSans-Bold</PostScriptName>' treeOut/reports/sub/fonts.jpg.xml || fail "tree report from the package"
grep -qP '^1\tSampleSans-Bold\t' treeOut/records.tsv || fail "records.tsv from the package"
grep -qP '^0\t[0-9.]+\tsub/fonts.jpg\t$' treeOut/status.tsv || fail "status.tsv from the package"
mkdir -p mac/docs && cp letter.as mac/docs/letter.txt && cp ._report.txt mac/docs/._letter.txt
"$root/usr/bin/ForkmendTree" mac macOut >mac.txt 2>mac.err || fail "ForkmendTree from the package: status $?"
grep -q '^headers restored: 1$' mac.txt || fail "ForkmendTree summary: $(cat mac.txt)"
[ "$(getfattr --only-values -n user.com.apple.FinderInfo macOut/restored/docs/letter.txt | head -c 8)" = TEXTttxt ] ||
  fail "FinderInfo restored by the tree from the package"
set +e
"$root/usr/bin/Forkmend" >/dev/null
[ $? = 255 ] || fail "Forkmend usage status"
echo "install and package: ok"
