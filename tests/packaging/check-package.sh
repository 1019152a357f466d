#!/bin/sh
# Looks into the Debian package made in PACKAGE_DIR: its files, its fields, its
# desktop entry, its manual page, and the administration tool run from the
# unpacked files.
#
#   check-package.sh PACKAGE_DIR BUILD_DIR
set -eu
package_dir=$1 build=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

set -- "$package_dir"/chargecfg_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: not exactly one chargecfg package in $package_dir: $*" >&2; exit 1; }
deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dpkg-deb -c "$deb" >"$work/content"
expect_file() { # PATH MODE
    grep -q "^$2 .* \./$1\$" "$work/content" || fail "no $1 with mode $2 in the package"
}
expect_file usr/bin/chargecfg -rwxr-xr-x
expect_file usr/bin/chargecfg-admin -rwxr-xr-x
expect_file usr/share/applications/chargecfg.desktop -rw-r--r--
expect_file usr/share/icons/hicolor/scalable/apps/chargecfg.svg -rw-r--r--
expect_file usr/share/man/man1/chargecfg-admin.1.gz -rw-r--r--
expect_file usr/share/man/man1/chargecfg.1.gz -rw-r--r--
expect_file usr/share/doc/chargecfg/copyright -rw-r--r--
# The help file goes wherever the project installs it, once the build makes one.
if [ -n "$(find "$build" -name VarnholtKXR_Charge_Configuration.chm -print -quit)" ]; then
    grep -q "/VarnholtKXR_Charge_Configuration.chm\$" "$work/content" || fail "the help file is not in the package"
fi
grep -v " \./usr/" "$work/content" | grep -v " \./\$" | grep . && fail "files outside /usr"

[ "$(dpkg-deb -f "$deb" Package)" = chargecfg ] || fail "the package is not named chargecfg"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libc6 libqt6core6 libqt6widgets6 libsqlite3-0 libpq5 libqt6sql6-sqlite libqt6sql6-psql; do
    echo "$depends" | grep -Eq "(^|, )$dependency( |,|\$)" || fail "Depends lacks $dependency: $depends"
done

dpkg-deb -x "$deb" "$work/root"
entry="$work/root/usr/share/applications/chargecfg.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
grep -Eq '^Categories=(.*;)?Office;' "$entry" || fail "the desktop entry is not in the Office category"
grep -q '^Exec=chargecfg$' "$entry" || fail "the desktop entry does not start chargecfg"
grep -q '<svg' "$work/root/usr/share/icons/hicolor/scalable/apps/chargecfg.svg" || fail "the icon is no SVG picture"

# The unpacked tool runs, and its manual page names every command its usage names.
admin="$work/root/usr/bin/chargecfg-admin"
"$admin" --help >"$work/usage" || fail "chargecfg-admin --help failed"
# Both manual pages render without a warning, have a NAME that the manual's index
# finds, break no word at a line's end, at the width of a terminal and a narrow one.
check_manual() { # NAME
    page="$work/root/usr/share/man/man1/$1.1.gz"
    zcat "$page" >"$work/$1.1"
    LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$work/$1.1" 2>"$work/groff" || fail "groff failed on the manual page of $1"
    [ -s "$work/groff" ] && fail "groff warns about the manual page of $1: $(cat "$work/groff")"
    name=$(lexgrog "$work/$1.1" 2>&1) || fail "lexgrog finds no NAME in the manual page of $1: $name"
    case "$name" in *": \"$1 - "*) ;; *) fail "the manual page of $1 has another NAME: $name" ;; esac
    for width in 80 60; do
        LC_ALL=C groff -man -Tascii -P-cbou -rLL=${width}n "$work/$1.1" >"$work/$1.$width.txt" 2>/dev/null
        if grep -n -- '[A-Za-z]-$' "$work/$1.$width.txt"; then
            fail "the manual page of $1 breaks a word at $width columns"
        fi
    done
}
check_manual chargecfg
check_manual chargecfg-admin
manual="$work/chargecfg-admin.80.txt"
commands=$(sed -n 's/^  chargecfg-admin \([a-z-]*\).*/\1/p' "$work/usage" | grep -vx -- "--help" | sort -u)
[ -n "$commands" ] || fail "no commands in the usage"
for command in $commands; do
    grep -Eq "^       chargecfg-admin $command( |\$)" "$manual" || fail "the manual page does not describe $command at the commands' indent"
done
# Each command's description sits at one indent below its synopsis, also after an
# example; only a synopsis, and the lines it wraps onto, stand at the commands' indent.
awk '/^COMMANDS/ { on = 1; next } /^[A-Z]/ { on = 0 }
     on && /^       chargecfg-admin / { synopsis = 1; next }
     on && /^       [^ ]/ { if (!synopsis) { print; bad = 1 } next }
     { synopsis = 0 }
     END { exit bad }' \
    "$manual" || fail "text of the commands' section sits at a synopsis' indent"
grep -q "Shows this text" "$manual" && fail "the manual page repeats the usage's own --help entry"

[ $failures -eq 0 ] || exit 1
echo "package $(basename "$deb") checked: $(wc -l <"$work/content") entries, commands: $(echo $commands)"
