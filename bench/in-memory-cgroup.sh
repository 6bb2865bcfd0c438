#!/usr/bin/env bash
# Runs reljoin on INPUT inside a memory cgroup limited to LIMIT MiB, without
# swap, as a container would, then once more without the limit, and says
# whether the two output files are the same bytes, the limited run's status
# and its peak memory: what the cgroup counted at most (the pages of the
# mapped input that the file cache kept among it) and the run's private
# peak from RELJOIN_STATS. Needs root (or a delegated cgroup); cgroup v2 or
# v1's memory controller.
#   bench/in-memory-cgroup.sh LIMIT_MIB INPUT [RELJOIN]
# RELJOIN defaults to build-release/reljoin (bench/run.sh builds it).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
limit_mib=${1:?usage: bench/in-memory-cgroup.sh LIMIT_MIB INPUT [RELJOIN]}
input=${2:?usage: bench/in-memory-cgroup.sh LIMIT_MIB INPUT [RELJOIN]}
reljoin=${3:-$repo/build-release/reljoin}
[[ "$limit_mib" =~ ^[0-9]+$ ]] || { echo "not a number of MiB: '$limit_mib'" >&2; exit 1; }
[ -x "$reljoin" ] || { echo "no program at $reljoin (run bench/run.sh, or name one)" >&2; exit 1; }

if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
  parent=/sys/fs/cgroup
  limit_file=memory.max peak_file=memory.peak
else
  parent=/sys/fs/cgroup/memory
  limit_file=memory.limit_in_bytes peak_file=memory.max_usage_in_bytes
fi
cgroup=$parent/reljoin-bench-$$
mkdir "$cgroup"
out=$(mktemp -d)
trap 'rmdir "$cgroup" 2>/dev/null || true; rm -rf "$out"' EXIT
echo $((limit_mib << 20)) >"$cgroup/$limit_file"
if [ "$limit_file" = memory.max ]; then
  echo 0 >"$cgroup/memory.swap.max" 2>/dev/null || true
else
  echo 0 >"$cgroup/memory.swappiness" 2>/dev/null || true
fi

status=0
# The shell joins the cgroup, then becomes reljoin.
sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec env RELJOIN_STATS=1 "$@"' sh "$cgroup" \
  "$reljoin" "$input" "$out/limited.txt" </dev/null >"$out/console" 2>"$out/stats" || status=$?
peak=$(cat "$cgroup/$peak_file" 2>/dev/null || echo 0)
private=$(sed -n 's/.*, private peak \([0-9]*\) MiB,.*/\1/p' "$out/stats")
"$reljoin" "$input" "$out/free.txt" </dev/null >/dev/null
if [ "$status" -ne 0 ]; then
  result="no output"
elif cmp -s "$out/limited.txt" "$out/free.txt"; then
  result="the same bytes as without the limit"
else
  result="OTHER BYTES than without the limit"
fi
echo "limit $limit_mib MiB: status $status, $result; cgroup peak $((peak >> 20)) MiB," \
  "private peak ${private:-?} MiB"
grep -v '^reljoin: stats' "$out/stats" >&2 || true
