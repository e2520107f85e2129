#!/usr/bin/env bash
# Builds blockmap with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test, the workbench's browser test among them. Installs missing
# Debian packages (as root) and web/'s npm packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
blockmap_deps
blockmap_browser_deps
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DBLOCKMAP_SANITIZE=ON -DBLOCKMAP_TESTS=ON >/dev/null
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1
cd build/test && ctest --output-on-failure -j "$jobs"
