#!/usr/bin/env bash
# Builds reljoin for the browser and writes the static site into SITE_DIR:
# index.html, page.js, page.css, worker.js, reljoin.js, reljoin.wasm and the
# bundled examples. Nothing on the page comes from another host, so the
# folder can be served as it is by any static web server.
#   web/build.sh SITE_DIR   (BUILD_DIR=build-wasm picks the CMake build folder)
# Needs Debian's emscripten; installs it with apt-get when it is missing.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: web/build.sh SITE_DIR" >&2
  exit 2
fi
site=$1
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-wasm}

if ! command -v emcmake >/dev/null 2>&1; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends emscripten
fi
# Debian's emscripten runs its optimizer under the system's Node, which finds
# Debian's JavaScript libraries (acorn) only here.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 --target reljoin

mkdir -p "$site/examples"
cp "$build/reljoin.js" "$build/reljoin.wasm" "$site/"
cp "$root/web/page.js" "$root/web/page.css" "$root/web/worker.js" "$site/"
options=$(mktemp)
trap 'rm -f "$options"' EXIT
for folder in "$root"/examples/*/; do
  name=$(basename "$folder")
  [ -f "$folder/input.txt" ] || continue
  cp "$folder/input.txt" "$site/examples/$name.txt"
  printf '          <option value="%s">%s</option>\n' "$name" "$name" >>"$options"
done
printf '          <option value="">your own input</option>\n' >>"$options"
sed -e "/<!-- examples -->/{r $options" -e 'd}' "$root/web/index.html" >"$site/index.html"

echo "web/build.sh: site in $site ($(du -sk "$site" | cut -f1) kB)"
