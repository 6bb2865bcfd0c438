#!/usr/bin/env bash
# Installs the pinned browser driver (npm ci, once) and runs the browser
# page test: every end-to-end case and example through the page built by
# web/build.sh, compared with the native program.
#   tests/web/run.sh SITE_DIR NATIVE_RELJOIN   (CHROMIUM=... picks the browser)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 2 ]; then
  echo "usage: tests/web/run.sh SITE_DIR NATIVE_RELJOIN" >&2
  exit 2
fi
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
exec node "$here/page_test.mjs" "$1" "$2"
