#!/bin/sh
# Makes the Windows zip with cpack and checks what it holds: one folder with
# reljoin.exe, the README and the guide, the license, the changelog, the
# examples and the manual as plain text, every text file in UTF-8.
#   tests/install/zip_test.sh CPACK CMAKE BUILD_DIR SOURCE_DIR PACKAGE_NAME
set -eu
cpack=$1
cmake=$2
build=$3
src=$4
name=$5
tmp=$(mktemp -d)
# shellcheck source=keep_manifest.sh
. "$(dirname "$0")/keep_manifest.sh"
fail() {
  echo "zip_package: $*" >&2
  exit 1
}

(cd "$build" && "$cpack" -G ZIP -B "$tmp/out") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
zip=$tmp/out/$name.zip
[ -f "$zip" ] || fail "no $name.zip: $(ls "$tmp/out")"
mkdir "$tmp/unzipped"
(cd "$tmp/unzipped" && "$cmake" -E tar xf "$zip") || fail "cannot unpack $zip"

top=$tmp/unzipped/$name
[ "$(ls "$tmp/unzipped")" = "$name" ] || fail "the zip does not hold one folder $name"
for f in reljoin.exe README.md reljoin.txt LICENSE.txt CHANGELOG.txt; do
  [ -f "$top/$f" ] || fail "$f is missing"
done
# The zip's names are plain: ls lists them exactly.
# shellcheck disable=SC2012
[ "$(ls "$top" | LC_ALL=C sort | tr '\n' ' ')" = "CHANGELOG.txt LICENSE.txt README.md docs examples reljoin.exe reljoin.txt " ] ||
  fail "unexpected files: $(ls "$top")"
head -c 2 "$top/reljoin.exe" | grep -q MZ || fail "reljoin.exe is not a Windows program"
cmp "$src/README.md" "$top/README.md" || fail "README.md differs"
for page in "$src"/docs/*; do
  cmp "$page" "$top/docs/$(basename "$page")" || fail "docs/$(basename "$page") differs"
done
cmp "$src/LICENSE" "$top/LICENSE.txt" || fail "LICENSE.txt differs"
cmp "$src/CHANGELOG" "$top/CHANGELOG.txt" || fail "CHANGELOG.txt differs"
for example in "$src"/examples/*/; do
  example=$(basename "$example")
  for f in input.txt output.txt console.txt; do
    cmp "$src/examples/$example/$f" "$top/examples/$example/$f" || fail "example $example/$f differs"
  done
done
grep -q "SYNOPSIS" "$top/reljoin.txt" || fail "reljoin.txt is not the manual"
! grep -q "$(printf '\b')" "$top/reljoin.txt" || fail "reljoin.txt holds overstrikes"
# Every text file of the zip is UTF-8, the manual's accented letters included.
for f in README.md reljoin.txt LICENSE.txt CHANGELOG.txt; do
  iconv -f UTF-8 -t UTF-8 "$top/$f" >/dev/null 2>&1 || fail "$f is not UTF-8"
done
for page in "$top"/docs/*.md; do
  iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1 || fail "docs/$(basename "$page") is not UTF-8"
done
grep -q "$(printf 'param\303\251terek')" "$top/reljoin.txt" || fail "reljoin.txt lacks the UTF-8 e acute"
echo "zip_package: ok ($name.zip)"
