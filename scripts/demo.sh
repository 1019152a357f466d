#!/usr/bin/env bash
# Installs what is needed, builds the program, makes a demo site (SQLite) and
# starts the program there; without a display it runs under a virtual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site=${DEMO_SITE:-$root/demo-site}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DCHARGECFG_BENCH=OFF
[ -f "$site/Varnholt.Cfg/Varnholt.ini" ] || "$root/build/tools/admin/chargecfg-admin" init-site "$site" --demo
cd "$site"
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/build/src/shell/chargecfg"
else
  exec xvfb-run -a "$root/build/src/shell/chargecfg"
fi
