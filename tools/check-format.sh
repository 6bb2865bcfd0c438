#!/usr/bin/env bash
# Exits non-zero when any tracked .cc or .h file differs from what
# clang-format gives with the project's .clang-format, and names each such
# file with the diff. Formats nothing: to fix, run `clang-format -i FILE...`.
#   tools/check-format.sh            (CLANG_FORMAT=clang-format-NN picks a binary)
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found (apt-get install clang-format)" >&2
  exit 2
fi

bad=0
total=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue  # deleted in the work tree
  total=$((total + 1))
  if ! diff -u --label "$file" --label "$file (formatted)" "$file" \
      <("$clang_format" --style=file "$file") >&2; then
    bad=$((bad + 1))
  fi
done < <(git ls-files -z -- '*.cc' '*.h')

if [ "$bad" -ne 0 ]; then
  echo "check-format: $bad of $total files differ from $("$clang_format" --version)" >&2
  exit 1
fi
echo "check-format: all $total files formatted"
