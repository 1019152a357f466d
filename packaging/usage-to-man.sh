#!/bin/sh
# Writes the gzipped manual page of chargecfg-admin: the template, with its
# commands section made from the tool's own usage text so that the page always
# lists every command the tool has.
#
#   usage-to-man.sh ADMIN TEMPLATE VERSION OUTPUT.gz
set -eu
admin=$1 template=$2 version=$3 output=$4
commands=$(mktemp)
trap 'rm -f "$commands"' EXIT

# Two blanks begin a command's synopsis, six its description, eight an example.
"$admin" --help | awk '
function esc(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    if (substr(s, 1, 1) == "." || substr(s, 1, 1) == "\047") s = "\\&" s
    return s
}
function endExample() { if (example) { print ".fi"; print ".RE"; example = 0 } }
/^Usage:/ { next }
/^  [^ ]/ { endExample(); sub(/^ +/, ""); print ".TP"; print ".B " esc($0); next }
/^        / { if (!example) { print ".RS"; print ".nf"; example = 1 } sub(/^ +/, ""); print esc($0); next }
/^      [^ ]/ { endExample(); sub(/^ +/, ""); print esc($0); next }
END { endExample() }
' >"$commands"
[ -s "$commands" ] || { echo "$0: $admin printed no usage" >&2; exit 1; }

awk -v version="$version" -v commands="$commands" '
{ gsub(/@VERSION@/, version) }
/^@COMMANDS@$/ { while ((getline line < commands) > 0) print line; next }
{ print }
' "$template" | gzip -9n >"$output"
