#!/usr/bin/env bash
# Renews the pictures of the user's guide (help/images) from the screenshot tests.
#
#   scripts/help-pictures.sh BUILD_DIR
#
# The pictures are copied as the tests save them: full-colour PNG at the windows'
# own size. A palette or a scaling step would speckle and blur them.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
"$root/scripts/screenshots.sh" "$1" "$pictures"
for name in login charge-list charge-edit spell-check charge-new bond-amount; do
    cp "$pictures/$name.png" "$root/help/images/$name.png"
done
echo "pictures renewed in $root/help/images"
