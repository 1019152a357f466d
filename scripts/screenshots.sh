#!/usr/bin/env bash
# Makes a demo site and saves a picture of each charge window and of the about box into a folder.
#
#   scripts/screenshots.sh BUILD_DIR OUTPUT_FOLDER
#
# Needs xvfb (xvfb-run).
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 BUILD_DIR OUTPUT_FOLDER" >&2
    exit 2
fi
build=$(realpath "$1")
output=$(realpath -m "$2")
command -v xvfb-run >/dev/null || { echo "$0: xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }

cmake --build "$build" --target chargecfg-admin charges_tests shell_tests help_tests crash_tests
site=$(mktemp -d)
trap 'rm -rf "$site"' EXIT
"$build/tools/admin/chargecfg-admin" init-site "$site" --demo
mkdir -p "$output"
cd "$site"
CHARGECFG_SCREENSHOTS="$output" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/charges/charges_tests" --gtest_also_run_disabled_tests \
    --gtest_filter='WindowScreenshots.*:*SavesTheImportPreview/SQLite'
CHARGECFG_SCREENSHOTS="$output" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/shell/shell_tests" --gtest_also_run_disabled_tests --gtest_filter='AboutScreenshots.*'
CHARGECFG_SCREENSHOTS="$output" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/help/help_tests" --gtest_also_run_disabled_tests --gtest_filter='ViewerScreenshots.*'
CHARGECFG_SCREENSHOTS="$output" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/crash/crash_tests" --gtest_also_run_disabled_tests --gtest_filter='CrashReportScreenshots.*'
echo "pictures in $output"
