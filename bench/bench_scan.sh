#!/bin/sh
# Builds and runs the scanner benchmark (needs libyaml-dev).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=${TMPDIR:-/tmp}/quendrile_bench_scan
g++ -std=c++23 -O3 -DNDEBUG -I"$root/src" "$root/bench/bench_scan.cpp" "$root"/src/scanner/*.cpp "$root"/src/core/code_points.cpp -lyaml -o "$out"
"$out"
