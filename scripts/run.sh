#!/usr/bin/env bash
# Builds blockmap and runs its main job on a sample: for now, a record file
# made from examples/ and dumped. Installs missing Debian packages first
# (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
blockmap_deps
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBLOCKMAP_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs" --target blockmap_cli
out=build/release/demo
rm -rf "$out" && mkdir -p "$out"
build/release/cli/blockmap load examples/records.json "$out/example.rmq"
build/release/cli/blockmap dump "$out/example.rmq"
