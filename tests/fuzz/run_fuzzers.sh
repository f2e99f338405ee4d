#!/bin/sh
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs them over the YAML test suite's inputs.
#   run_fuzzers.sh                  every target over the seed corpus (what CI runs)
#   run_fuzzers.sh TARGET SECONDS   fuzz one target (scan, decode, json_writer, compose)
#                                   for that long, new inputs in a work dir
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=${QUENDRILE_YAML_TEST_SUITE:-$root/tests/yaml-test-suite}
work=${TMPDIR:-/tmp}/quendrile_fuzz
build=$root/build/fuzz
if [ -z "$(find "$suite" -name in.yaml 2>/dev/null | head -n 1)" ]; then
  echo "no YAML test suite cases at $suite (the data ships in tests/yaml-test-suite; QUENDRILE_YAML_TEST_SUITE overrides it)" >&2
  exit 1
fi
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="${CLANGXX:-clang++-19}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDRILE_BUILD_FUZZERS=ON -DQUENDRILE_BUILD_EXTENSION=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
# The seed corpus: every in.yaml of the suite, one file per case.
mkdir -p "$work/seeds"
find "$suite" -name in.yaml | while read -r f; do
  cp "$f" "$work/seeds/$(echo "$f" | sed "s|$suite/||; s|/|_|g")"
done
if [ -z "$1" ]; then
  for target in scan decode json_writer compose; do
    "$build/${target}_fuzzer" -runs=0 "$work/seeds"
  done
else
  mkdir -p "$work/corpus/$1"
  "$build/$1_fuzzer" -max_total_time="$2" -timeout=10 -max_len=4096 -artifact_prefix="$work/" -dict="$root/tests/fuzz/yaml.dict" \
    "$work/corpus/$1" "$work/seeds"
fi
