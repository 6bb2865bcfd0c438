#!/bin/sh
# Makes the Debian package with CPack and checks it: its control fields, its
# file list, the copyright file and the changelog, lintian's verdict (where
# lintian is installed), and that the program unpacked from it runs the
# students example with the checked-in output. Without dpkg-deb (a system
# other than Debian's kind) it skips (status 77), saying so.
#   tests/install/deb_test.sh CPACK BUILD_DIR SOURCE_DIR
set -eu
command -v dpkg-deb >/dev/null 2>&1 || {
  echo "deb_package: skipped: dpkg-deb is not installed (package dpkg)"
  exit 77
}
cpack=$1
build=$2
src=$3
tmp=$(mktemp -d)
# shellcheck source=keep_manifest.sh
. "$(dirname "$0")/keep_manifest.sh"
fail() {
  echo "deb_package: $*" >&2
  exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
set -- "$tmp"/out/*.deb
{ [ $# = 1 ] && [ -f "$1" ]; } || fail "expected one .deb, found: $*"
deb=$1

[ "$(dpkg-deb -f "$deb" Package)" = reljoin ] || fail "Package is not reljoin"
[ -n "$(dpkg-deb -f "$deb" Version)" ] || fail "no Version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
dpkg-deb -f "$deb" Description | grep -q join || fail "Description says nothing of joins"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "Depends lacks libc6"

dpkg-deb -c "$deb" >"$tmp/files"
for path in ./usr/bin/reljoin ./usr/share/man/man1/reljoin.1.gz ./usr/share/doc/reljoin/README.md \
  ./usr/share/doc/reljoin/docs/input-format.md \
  ./usr/share/doc/reljoin/copyright ./usr/share/doc/reljoin/changelog.gz; do
  grep -q " $path\$" "$tmp/files" || fail "the package lacks $path"
done

dpkg-deb -x "$deb" "$tmp/root"
doc=$tmp/root/usr/share/doc/reljoin
# The copyright file is machine-readable (DEP-5) and holds the license.
head -n 1 "$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -qx 'License: Expat' "$doc/copyright" || fail "copyright names no Expat (MIT) license"
tail -n +4 "$src/LICENSE" | sed -e 's/^$/./' -e 's/^/ /' >"$tmp/license-body"
grep -vx ' .' "$tmp/license-body" | while IFS= read -r line; do
  grep -qxF -- "$line" "$doc/copyright" || fail "copyright lacks the license line '$line'"
done
[ "$(dpkg-deb -f "$deb" Version)" = \
  "$(gzip -dc "$doc/changelog.gz" | sed -n '1s/^reljoin (\(.*\)) .*/\1/p')" ] ||
  fail "the changelog's latest entry is not the package's version"

# lintian, where it is installed (CI installs it), finds nothing to warn of.
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 ||
    { cat "$tmp/lintian.log" >&2; fail "lintian finds errors or warnings"; }
else
  echo "deb_package: lintian is not installed; its check of the package is skipped" >&2
fi
mkdir "$tmp/run"
cp "$src/examples/students/input.txt" "$tmp/run/input.txt"
(cd "$tmp/run" && "$tmp/root/usr/bin/reljoin" input.txt output.txt </dev/null >stdout 2>/dev/null) ||
  fail "the packaged reljoin failed"
cmp "$src/examples/students/output.txt" "$tmp/run/output.txt" || fail "output file differs"
cmp "$src/examples/students/console.txt" "$tmp/run/stdout" || fail "standard output differs"
echo "deb_package: ok ($(basename "$deb"))"
