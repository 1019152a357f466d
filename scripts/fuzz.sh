#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-fuzz" -DCHARGECFG_FUZZ=ON -DCHARGECFG_BENCH=OFF
for target in fuzz_ini fuzz_overlay fuzz_spell; do
  mkdir -p "$root/build-fuzz/corpus-$target"
  "$root/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 \
    "$root/build-fuzz/corpus-$target"
done
