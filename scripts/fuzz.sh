#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-fuzz" -DCHARGECFG_FUZZ=ON -DCHARGECFG_BENCH=OFF
# The program's own help file is the seed from which damaged help files grow.
mkdir -p "$root/build-fuzz/corpus-fuzz_chm"
cp "$root/build-fuzz/help/"*.chm "$root/build-fuzz/corpus-fuzz_chm/"
for target in fuzz_ini fuzz_overlay fuzz_spell fuzz_chm fuzz_sitemap fuzz_csv; do
  mkdir -p "$root/build-fuzz/corpus-$target"
  # A whole help file, pictures included, is larger than the other inputs.
  max_len=65536
  [ "$target" = fuzz_chm ] && max_len=1048576
  "$root/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
    "$root/build-fuzz/corpus-$target"
done
