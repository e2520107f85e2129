#!/usr/bin/env bash
# The command's road on a generated case: init, map --yes (a first map),
# map --yes again (nothing to change) and show --json, each timed with its
# peak memory and the bytes it wrote to storage, on one core.
# Usage: bench/command_road.sh BLOCKMAP BLOCKS [CORE] [SEED]
#   BLOCKMAP  the blockmap command to measure
#   BLOCKS    the size of the generated case (bench_gen_case beside BLOCKMAP's
#             build, or BENCH_GEN_CASE)
set -euo pipefail
bm=$(realpath "$1")
blocks=$2
core=${3:-0}
seed=${4:-7}
gen=${BENCH_GEN_CASE:-$(dirname "$bm")/../bench/bench_gen_case}
work=$(mktemp -d /tmp/command_road.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$gen" "$blocks" "$seed" "$work/case.json" >/dev/null
cd "$work"
run() {
  local what=$1
  shift
  # %O: file-system outputs in 512-byte blocks (the kernel's write_bytes).
  /usr/bin/time -f "%e %M %O" -o "$work/time" taskset -c "$core" "$bm" "$@" >"$work/out" 2>"$work/err" ||
    { echo "$what failed:"; cat "$work/err"; exit 1; }
  read -r secs kb outs <"$work/time"
  printf '%8s  %-16s  %8.2f s  %8.1f MB peak  %9.1f MB written\n' "$blocks" "$what" "$secs" \
    "$(echo "$kb / 1024" | bc -l)" "$(echo "$outs * 512 / 1000000" | bc -l)"
}
run "init" init ws --case "$work/case.json"
run "map --yes" map ws --yes
run "map --yes again" map ws --yes
run "show --json" show ws --json
