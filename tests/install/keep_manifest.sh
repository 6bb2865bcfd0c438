# shellcheck shell=sh
# Sourced by the install and package tests, with `build` and `tmp` set.
# shellcheck disable=SC2154
# Every install, CPack's too, writes its manifest into the build folder,
# over the one that names what the user's own install put in place: that
# one is kept now and put back on exit, when `tmp` is removed as well.
manifest=$build/install_manifest.txt
kept=$tmp/kept-manifest
if [ -e "$manifest" ]; then cp -p "$manifest" "$kept"; fi
putBack() {
  if [ -e "$kept" ]; then mv -f "$kept" "$manifest"; else rm -f "$manifest"; fi
}
trap 'putBack; rm -rf "$tmp"' EXIT
