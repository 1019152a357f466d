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
zcat "$work/root/usr/share/man/man1/chargecfg-admin.1.gz" >"$work/manual"
LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$work/manual" 2>"$work/groff" || fail "groff failed on the manual page"
[ -s "$work/groff" ] && fail "groff warns about the manual page: $(cat "$work/groff")"
LC_ALL=C groff -man -Tascii -P-cbou "$work/manual" >"$work/manual.txt" 2>/dev/null
commands=$(sed -n 's/^  chargecfg-admin \([a-z-]*\).*/\1/p' "$work/usage" | sort -u)
[ -n "$commands" ] || fail "no commands in the usage"
for command in $commands; do
    grep -Eq "^ *chargecfg-admin +$command( |\$)" "$work/manual.txt" || fail "the manual page does not describe $command"
done

[ $failures -eq 0 ] || exit 1
echo "package $(basename "$deb") checked: $(wc -l <"$work/content") entries, commands: $(echo $commands)"
