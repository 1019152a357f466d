#!/usr/bin/env bash
# Starts the built program on a virtual screen, from a site folder, and saves a
# screenshot of the whole screen once it has had time to open its windows.
#
#   scripts/screenshot.sh PROGRAM SITE_FOLDER OUTPUT.png [SECONDS]
#
# Needs xvfb (xvfb-run) and ImageMagick (import): apt-get install xvfb imagemagick
set -euo pipefail

if [[ $# -lt 3 ]]; then
    echo "usage: $0 PROGRAM SITE_FOLDER OUTPUT.png [SECONDS]" >&2
    exit 2
fi
program=$(realpath "$1")
site=$2
output=$(realpath -m "$3")
seconds=${4:-3}

for tool in xvfb-run import; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (apt-get install xvfb imagemagick)" >&2; exit 1; }
done

cd "$site"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" &
    pid=$!
    sleep "$2"
    import -window root "$3"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
' screenshot "$program" "$seconds" "$output"
echo "$output"
