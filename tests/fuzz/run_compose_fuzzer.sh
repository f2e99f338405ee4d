#!/bin/sh
# Builds the composer fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it over the YAML test suite's inputs.
#   run_compose_fuzzer.sh            seed corpus only (what CI runs)
#   run_compose_fuzzer.sh SECONDS    fuzz for that long, new inputs in a work dir
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=${QUENDRILE_YAML_TEST_SUITE:-$root/../shared/conformance/yaml-test-suite}
work=${TMPDIR:-/tmp}/quendrile_compose_fuzz
clang=${CLANGXX:-clang++-19}
if [ ! -d "$suite" ]; then
  echo "no YAML test suite at $suite (set QUENDRILE_YAML_TEST_SUITE)" >&2
  exit 1
fi
mkdir -p "$work/seeds" "$work/corpus"
"$clang" -std=c++23 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" "$root/tests/fuzz/compose_fuzzer.cpp" "$root"/src/scanner/*.cpp "$root"/src/roundtrip/*.cpp \
  "$root/src/decode/tags.cpp" "$root/src/decode/directive_block.cpp" \
  "$root/src/core/code_points.cpp" "$root/src/core/escaped_text.cpp" "$root/src/core/hash.cpp" \
  "$root/src/core/stack_guard.cpp" \
  $(pkg-config --libs libutf8proc) -labsl_hash -labsl_city -labsl_low_level_hash -labsl_raw_hash_set \
  -lboost_context -o "$work/compose_fuzzer"
# The seed corpus: every in.yaml of the suite, one file per case.
find "$suite" -name in.yaml | while read -r f; do
  cp "$f" "$work/seeds/$(echo "$f" | sed "s|$suite/||; s|/|_|g")"
done
if [ -z "$1" ]; then
  "$work/compose_fuzzer" -runs=0 "$work/seeds"
else
  "$work/compose_fuzzer" -max_total_time="$1" -timeout=10 -max_len=4096 -dict="$root/tests/fuzz/yaml.dict" "$work/corpus" "$work/seeds"
fi
