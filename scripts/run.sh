#!/usr/bin/env bash
# Builds blockmap and maps the sample gas plant: makes a workspace from
# examples/gas_plant.json, maps every block and shows the mapping.
# Installs missing Debian packages first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
blockmap_deps
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBLOCKMAP_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs" --target blockmap_cli
bin=build/release/cli/blockmap
ws=build/release/demo
rm -rf "$ws"
"$bin" init "$ws" --case examples/gas_plant.json
"$bin" map "$ws" --yes
"$bin" show "$ws"
