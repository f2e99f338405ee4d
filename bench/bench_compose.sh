#!/bin/sh
# Builds and runs the composer benchmark on the load benchmark's
# configuration document (needs PyYAML to write it).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TMPDIR:-/tmp}/quendrile_bench_compose
text=$build/config.yaml
mkdir -p "$build"
python3 - "$text" <<'PY'
import random, sys
sys.path.insert(0, "bench")
import bench_load
rng = random.Random(20261212)
document = bench_load.config_document(rng, 2_300_000)
with open(sys.argv[1], "w") as out:
    out.write(bench_load.yaml_text(document))
PY
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDRILE_BUILD_EXTENSION=OFF -DQUENDRILE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target bench_compose >/dev/null
"$build/bench_compose" "$text"
