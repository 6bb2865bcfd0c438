#!/bin/sh
# Installs the build into a new temporary prefix and checks the installed
# tree: bin/reljoin runs the students example and gives the checked-in output
# and console, and the manual page and the documentation (the README and the
# guide) are in place; then
# the uninstall target removes it all but the shared folders. The build
# folder's install_manifest.txt, which names what the user's own install put
# in place, is as it was afterwards.
#   tests/install/install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -eu
cmake=$1
build=$2
src=$3
tmp=$(mktemp -d)
# shellcheck source=keep_manifest.sh
. "$(dirname "$0")/keep_manifest.sh"
fail() {
  echo "install_tree: $*" >&2
  exit 1
}

prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

[ -x "$prefix/bin/reljoin" ] || fail "bin/reljoin is missing or not executable"
[ "$(ls "$prefix/bin")" = reljoin ] || fail "bin/ holds more than reljoin: $(ls "$prefix/bin")"
gzip -dc "$prefix/share/man/man1/reljoin.1.gz" | cmp "$src/reljoin.1" - ||
  fail "share/man/man1/reljoin.1.gz is not reljoin.1 gzipped"
doc=$prefix/share/doc/reljoin
cmp "$src/README.md" "$doc/README.md" || fail "share/doc/reljoin/README.md differs"
# The guide, every page of it, so that the README's links to it hold there.
for page in "$src"/docs/*; do
  cmp "$page" "$doc/docs/$(basename "$page")" || fail "share/doc/reljoin/docs/$(basename "$page") differs"
done
gzip -dc "$doc/changelog.gz" | cmp "$src/CHANGELOG" - ||
  fail "share/doc/reljoin/changelog.gz is not CHANGELOG gzipped"
grep -q "Permission is hereby granted" "$doc/copyright" || fail "share/doc/reljoin/copyright lacks the license"
for f in input.txt output.txt console.txt; do
  cmp "$src/examples/students/$f" "$doc/examples/students/$f" || fail "example $f differs"
done

# The installed program, run as a user would, far from the build tree.
mkdir "$tmp/run"
cp "$src/examples/students/input.txt" "$tmp/run/input.txt"
status=0
(cd "$tmp/run" && "$prefix/bin/reljoin" input.txt output.txt </dev/null >stdout 2>stderr) ||
  status=$?
[ "$status" = 0 ] || fail "bin/reljoin ended with status $status: $(cat "$tmp/run/stderr")"
cmp "$src/examples/students/output.txt" "$tmp/run/output.txt" || fail "output file differs"
cmp "$src/examples/students/console.txt" "$tmp/run/stdout" || fail "standard output differs"
[ ! -s "$tmp/run/stderr" ] || fail "standard error not empty: $(cat "$tmp/run/stderr")"

# The tests' settings are not in the installed program: no name of one that
# the sources hold is in its bytes, and with a memory limit of one byte it
# still reads its input.
names=$(grep -rhoE 'RELJOIN_TEST_[A-Z0-9_]+' "$src/src" | sort -u)
[ -n "$names" ] || fail "found no RELJOIN_TEST_ name in $src/src"
for name in $names; do
  if grep -qaF "$name" "$prefix/bin/reljoin"; then
    fail "bin/reljoin holds the tests' setting $name"
  fi
done
(cd "$tmp/run" && RELJOIN_TEST_MEMORY_BYTES=1 "$prefix/bin/reljoin" input.txt output.txt \
  </dev/null >/dev/null 2>&1) || fail "bin/reljoin reads the tests' settings"

# man finds the page through the prefix's manual tree.
if command -v man >/dev/null 2>&1; then
  found=$(MANPATH="$prefix/share/man" man -w reljoin 2>/dev/null) || fail "man -w reljoin found nothing"
  [ "$found" = "$prefix/share/man/man1/reljoin.1.gz" ] || fail "man -w reljoin gave $found"
fi

# Uninstalling removes every file and reljoin's own folders, and leaves the
# folders that other programs share.
"$cmake" --build "$build" --target uninstall >"$tmp/uninstall.log" 2>&1 ||
  { cat "$tmp/uninstall.log" >&2; fail "the uninstall target failed"; }
left=$(cd "$prefix" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./bin ./share ./share/doc ./share/man ./share/man/man1 " ] ||
  fail "uninstalling left: $left"
echo "install_tree: ok ($prefix)"
