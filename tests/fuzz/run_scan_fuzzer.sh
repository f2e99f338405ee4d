#!/bin/sh
# Builds the scanner fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it over the YAML test suite's inputs.
#   run_scan_fuzzer.sh            seed corpus only (what CI runs)
#   run_scan_fuzzer.sh SECONDS    fuzz for that long, new inputs in a work dir
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=${QUENDRILE_YAML_TEST_SUITE:-$root/../shared/conformance/yaml-test-suite}
work=${TMPDIR:-/tmp}/quendrile_scan_fuzz
clang=${CLANGXX:-clang++-19}
if [ ! -d "$suite" ]; then
  echo "no YAML test suite at $suite (set QUENDRILE_YAML_TEST_SUITE)" >&2
  exit 1
fi
mkdir -p "$work/seeds" "$work/corpus"
"$clang" -std=c++23 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" "$root/tests/fuzz/scan_fuzzer.cpp" "$root"/src/scanner/*.cpp "$root"/src/core/code_points.cpp -o "$work/scan_fuzzer"
# The seed corpus: every in.yaml of the suite, one file per case.
find "$suite" -name in.yaml | while read -r f; do
  cp "$f" "$work/seeds/$(echo "$f" | sed "s|$suite/||; s|/|_|g")"
done
if [ -z "$1" ]; then
  "$work/scan_fuzzer" -runs=0 "$work/seeds"
else
  "$work/scan_fuzzer" -max_total_time="$1" -timeout=10 -max_len=4096 -dict="$root/tests/fuzz/yaml.dict" "$work/corpus" "$work/seeds"
fi
