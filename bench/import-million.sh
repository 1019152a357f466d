#!/usr/bin/env bash
# Memory and time of importing a file of LINES new charges (default 1,000,000)
# into an empty SQLite site with the administration tool: first the preview
# (--dry-run), then the import. Prints each run's wall time and peak resident
# memory, the memory per line, and the file's size, so that the growth per row
# can be read against the bytes read.
#
#   bench/import-million.sh [BUILD_DIR] [LINES]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
lines=${2:-1000000}
admin="$build/tools/admin/chargecfg-admin"
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$admin" init-site "$work/site" >/dev/null
awk -v n="$lines" 'BEGIN {
    print "FSN,ACL,ACD,BONDAMT,FSDESC\r"
    for (i = 1; i <= n; i++) printf "%d.%04d,F,%d,%d.50,GENERATED CHARGE NUMBER %d\r\n", i / 10000, i % 10000, i % 3 + 1, i % 5000, i
}' > "$work/charges.csv"
bytes=$(stat -c %s "$work/charges.csv")
echo "file: $lines lines, $bytes bytes"

run() {
    local label=$1; shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$admin" import-charges --site "$work/site" "$work/charges.csv" "$@" \
        > "$work/out" 2>&1 || { cat "$work/out"; exit 1; }
    read -r seconds kilobytes < "$work/time"
    printf '%-8s %8.1f s  %8.1f MB peak  %6.0f bytes per line  (%s)\n' "$label" "$seconds" \
        "$(echo "$kilobytes / 1024" | bc -l)" "$(echo "$kilobytes * 1024 / $lines" | bc -l)" "$(tail -1 "$work/out")"
}
run preview --dry-run
run import
