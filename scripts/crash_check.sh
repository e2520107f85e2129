#!/usr/bin/env bash
# Kills a real `blockmap map` of a generated case at random moments and
# checks the workspace while the map runs and after each kill: `show`
# works, no mapping names a component that is not there, no component is
# mapped twice or left without a mapping; at the end an uninterrupted map
# gives what a map of a fresh workspace gives. For people to run by hand;
# it takes minutes.
#
# Usage: scripts/crash_check.sh [--blocks N] [--kills K] [--seed S]
#   defaults: 5000 blocks, 30 kills, seed 1. Builds build/crash (Release,
#   with the case generator) when needed. Needs jq.
set -euo pipefail
cd "$(dirname "$0")/.."

blocks=5000 kills=30 seed=1
while [ $# -gt 0 ]; do
  case "$1" in
    --blocks) blocks=$2; shift 2 ;;
    --kills) kills=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    *) echo "usage: $0 [--blocks N] [--kills K] [--seed S]" >&2; exit 2 ;;
  esac
done
command -v jq >/dev/null || { echo "error: needs jq (apt-get install jq)" >&2; exit 2; }

work=$(mktemp -d /tmp/blockmap-crash.XXXXXX)
trap 'rm -rf "$work"' EXIT
build=build/crash
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBLOCKMAP_TESTS=OFF -DBLOCKMAP_BENCH=ON &&
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target blockmap_cli bench_gen_case
} >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
bm=$PWD/$build/cli/blockmap
RANDOM=$seed

"$build/bench/bench_gen_case" "$blocks" "$seed" "$work/case.json"
"$bm" init "$work/ref" --case "$work/case.json" >/dev/null
start=$(date +%s%N)
"$bm" map "$work/ref" --yes >/dev/null
run_ms=$(( ($(date +%s%N) - start) / 1000000 ))
"$bm" show "$work/ref" --json | jq -S '.blocks' >"$work/ref.json"
echo "reference: $blocks blocks mapped in $run_ms ms"

# Prints what is wrong with the workspace; nothing when it is sound. With
# "idle", no map is running, and the components are compared with the
# equipment index as well (a separate read, so not while a map commits).
check() {
  local ws=$1 idle=${2:-}
  if ! "$bm" show "$ws" --json >"$work/show.json" 2>"$work/show.err"; then
    echo "show failed: $(cat "$work/show.err")"
    return
  fi
  # A mapped component that is not in "proj" shows without a display name.
  jq -r '.blocks[] | .name as $b | .components[] | select(.display_name == "")
         | "block \($b) names the missing component \(.name)"' "$work/show.json"
  jq -r '[.blocks[].components[].name] | group_by(.) | map(select(length > 1))[]
         | "component \(.[0]) is mapped \(length) times"' "$work/show.json"
  [ -n "$idle" ] || return 0
  "$bm" dump "$ws/PLANT/BASE/proj.rmq" --json |
    jq -r '[.objects[] | select(.name == "__EQUIPMENT__") | .slots | keys[]] | sort' \
      >"$work/equipment.json"
  jq -r '[.blocks[].components[].name] | unique' "$work/show.json" >"$work/mapped.json"
  jq -rn --slurpfile e "$work/equipment.json" --slurpfile m "$work/mapped.json" \
    '($e[0] - $m[0])[] | "component \(.) belongs to no mapping"'
}

"$bm" init "$work/ws" --case "$work/case.json" >/dev/null
faults=0
for ((k = 1; k <= kills; k++)); do
  delay_ms=$(( RANDOM % (run_ms + run_ms / 5 + 1) ))
  "$bm" map "$work/ws" --yes >/dev/null 2>&1 &
  pid=$!
  # A reader in the middle of the run sees one committed state.
  half=$((delay_ms / 2))
  sleep "$(printf '%d.%03d' $((half / 1000)) $((half % 1000)))"
  problems=$(check "$work/ws")
  [ -z "$problems" ] || problems="while mapping: $problems"
  rest=$((delay_ms - half))
  sleep "$(printf '%d.%03d' $((rest / 1000)) $((rest % 1000)))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  after=$(check "$work/ws" idle)
  [ -z "$after" ] || problems="$problems$after"
  mapped=$(jq '[.blocks[] | select(.mapped)] | length' "$work/show.json" 2>/dev/null || echo "?")
  if [ -n "$problems" ]; then
    faults=$((faults + 1))
    echo "kill $k at $delay_ms ms: FAULTY ($mapped blocks mapped)"
    echo "$problems" | head -5 | sed 's/^/    /'
  else
    echo "kill $k at $delay_ms ms: sound ($mapped blocks mapped)"
  fi
done

"$bm" map "$work/ws" --yes >/dev/null
"$bm" show "$work/ws" --json | jq -S '.blocks' >"$work/final.json"
if ! cmp -s "$work/ref.json" "$work/final.json"; then
  echo "FAULTY: a map after the kills differs from a map of a fresh workspace"
  faults=$((faults + 1))
fi
problems=$(check "$work/ws" idle)
[ -z "$problems" ] || { echo "FAULTY after the last map:"; echo "$problems" | head -5; }
[ -z "$problems" ] || faults=$((faults + 1))
echo "$kills kills, $faults faulty"
[ "$faults" -eq 0 ]
