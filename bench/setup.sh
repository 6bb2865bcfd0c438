#!/usr/bin/env bash
# Installs what bench/run.sh needs and does not install itself: the Debian
# packages that bench/tools.tsv names for its tools, with gnuplot for
# --chart, those that are missing, by apt-get (through sudo -n when not
# root); and DuckDB and Polars at the exact versions of
# bench/node/package-lock.json, by npm ci into bench/node/node_modules when
# they are missing or the lock file changed. Never reads standard input.
#   bench/setup.sh
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

die() {
  echo "bench/setup.sh: $*" >&2
  exit 1
}
log() { echo "bench/setup.sh: $*" >&2; }

debian=(gnuplot-nox)
npm_dirs=()
while IFS=$'\t' read -r name _ _ install _; do
  case "$name" in '' | '#'*) continue ;; esac
  for item in $install; do
    case "$item" in
      apt:*)
        IFS=, read -r -a pkgs <<<"${item#apt:}"
        debian+=("${pkgs[@]}")
        ;;
      npm:*) npm_dirs+=("${item#npm:}") ;;
    esac
  done
done <"$repo/bench/tools.tsv"

# A package is there when dpkg knows it or a command of its name is on PATH:
# npm, say, comes inside other builds of Node.js than Debian's.
need=()
for pkg in $(printf '%s\n' "${debian[@]}" | sort -u); do
  command -v "$pkg" >/dev/null || dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  command -v apt-get >/dev/null || die "install ${need[*]} (no apt-get here)"
  log "installing ${need[*]} with apt-get"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
  "${sudo[@]}" apt-get update -q </dev/null >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${need[@]}" </dev/null >&2
fi

# The stamp beside the modules is the lock file's checksum: bench/run.sh
# takes the modules only while it matches.
for dir in $(printf '%s\n' "${npm_dirs[@]}" | sort -u); do
  peers="$repo/$dir"
  stamp="$peers/node_modules/.bench-stamp"
  lock_sum=$(cksum <"$peers/package-lock.json")
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$lock_sum" ]; then
    continue
  fi
  log "installing the packages of $dir/package-lock.json with npm ci"
  (cd "$peers" && npm ci --no-audit --no-fund --engine-strict=false) </dev/null >&2 ||
    die "npm ci failed in $dir (see above)"
  echo "$lock_sum" >"$stamp"
done
