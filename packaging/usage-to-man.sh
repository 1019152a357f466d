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

# Two blanks begin a command's synopsis (a line indented further continues it,
# several synopsis lines in a row share one description), six its description,
# eight an example. The --help entry itself is left to the SYNOPSIS section.
"$admin" --help | awk '
function esc(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    if (substr(s, 1, 1) == "." || substr(s, 1, 1) == "\047") s = "\\&" s
    return s
}
function endExample() { if (example) { print ".fi"; print ".RE"; example = 0; resume = 1 } }
function flushSynopsis() {
    if (synopsis == "") return
    print (tags++ ? ".TQ" : ".TP")
    print ".B " esc(synopsis)
    synopsis = ""
}
/^Usage:/ { next }
/^  [^ ]/ {
    endExample()
    if (described) { described = 0; tags = 0 }
    flushSynopsis()
    sub(/^ +/, "")
    skip = ($0 == "chargecfg-admin --help")
    if (!skip) synopsis = $0
    next
}
skip { next }
synopsis != "" && /^         / { sub(/^ +/, ""); synopsis = synopsis " " $0; next }
/^        / { flushSynopsis(); if (!example) { print ".RS"; print ".nf"; example = 1 } sub(/^        /, ""); print esc($0); next }
/^      [^ ]/ {
    endExample(); flushSynopsis(); described = 1
    if (resume) { print ".IP"; resume = 0 }
    sub(/^ +/, ""); print esc($0); next
}
END { endExample(); flushSynopsis() }
' >"$commands"
[ -s "$commands" ] || { echo "$0: $admin printed no usage" >&2; exit 1; }

awk -v version="$version" -v commands="$commands" '
{ gsub(/@VERSION@/, version) }
/^@COMMANDS@$/ { while ((getline line < commands) > 0) print line; next }
{ print }
' "$template" | gzip -9n >"$output"
