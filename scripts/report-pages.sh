#!/usr/bin/env bash
# Makes PNG pages of the charge detail and summary reports on a fresh demo site,
# for looking at their layout: scripts/report-pages.sh [OUTDIR] (default ./report-pages).
# The detail report is that of the active charge with the longest description.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/report-pages}
build=${BUILD_DIR:-$root/build}
admin=$build/tools/admin/chargecfg-admin
[ -x "$admin" ] || cmake --build "$build" --target chargecfg-admin
site=$(mktemp -d)
trap 'rm -rf "$site"' EXIT
"$admin" init-site "$site" --demo >/dev/null
database=$site/Varnholt.Cfg/Varnholt.db
connection="Provider=SQLite;Data Source=$database"
key=$(sqlite3 "$database" \
  "SELECT UNIQUEKEY FROM FSS_AFIS WHERE INACTIVE = 0 ORDER BY LENGTH(FSDESC) DESC, FSN LIMIT 1")
mkdir -p "$out"
rm -f "$out"/detail*.png "$out"/summary*.png
"$admin" report detail --charge "$key" --connection "$connection" --out "$out/detail.pdf"
"$admin" report summary --connection "$connection" --out "$out/summary.pdf"
pdftoppm -r 100 -png "$out/detail.pdf" "$out/detail"
pdftoppm -r 100 -png "$out/summary.pdf" "$out/summary"
ls "$out"/*.png
