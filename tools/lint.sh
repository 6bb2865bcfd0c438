#!/usr/bin/env bash
# Lints the project's scripts: shellcheck over every shell script the
# repository holds (*.sh, .ci/run and any file that starts with a shell's
# #!), and ESLint, at the version pinned in tools/lint/package-lock.json,
# over every JavaScript file (the browser page, its test, the benchmark's
# runners). Exits non-zero on any finding. Installs nothing: ESLint comes
# from `npm ci` in tools/lint, which .ci/run does.
#   tools/lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

command -v shellcheck >/dev/null || {
  echo "tools/lint.sh: shellcheck not found (apt-get install shellcheck)" >&2
  exit 1
}
eslint=tools/lint/node_modules/.bin/eslint
[ -x "$eslint" ] || {
  echo "tools/lint.sh: ESLint is not installed: run (cd tools/lint && npm ci)" >&2
  exit 1
}

# A script without #! is run by sh (the test cases' setup.sh, the recipes)
# or sourced by one that names its shell to shellcheck itself.
with_shebang=()
without=()
while IFS= read -r -d '' file; do
  first=''
  IFS= read -r first <"$file" || true
  case "$first" in
    '#!'*sh | '#!'*'sh '*) with_shebang+=("$file") ;;
    *) case "$file" in *.sh) without+=("$file") ;; esac ;;
  esac
done < <(git ls-files -z)

status=0
echo "shellcheck: ${#with_shebang[@]} scripts with #!, ${#without[@]} run by sh"
shellcheck --external-sources --source-path=SCRIPTDIR "${with_shebang[@]}" || status=1
[ ${#without[@]} -eq 0 ] ||
  shellcheck --shell=sh --external-sources --source-path=SCRIPTDIR "${without[@]}" || status=1

mapfile -d '' scripts < <(git ls-files -z '*.js' '*.mjs' '*.cjs')
echo "eslint: ${#scripts[@]} files"
"$eslint" --config tools/lint/eslint.config.mjs --max-warnings 0 "${scripts[@]}" || status=1
exit "$status"
