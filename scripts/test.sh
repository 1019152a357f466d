#!/usr/bin/env bash
# Installs what is needed, builds the program, starts a throwaway PostgreSQL
# server and runs every test, then the same suite under the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
eval "$("$root/scripts/start-test-postgres.sh")"
export CHARGECFG_TEST_PG
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" --timeout 300
"$root/scripts/build.sh" "$root/build-sanitize" -DCHARGECFG_SANITIZE=ON -DCHARGECFG_BENCH=OFF
ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$(nproc)" --timeout 600
