#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the program need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl1-mesa-dev
  libsqlite3-dev libpq-dev libcrypt-dev postgresql postgresql-contrib postgresql-client libhunspell-dev hunspell-en-us
  libgtest-dev libgmock-dev libbenchmark-dev
  libchm-dev fp-utils
  libzip-dev libcurl4-openssl-dev openssl
  xvfb xauth x11-apps imagemagick poppler-utils libxcb1-dev fonts-liberation sqlite3
  dpkg-dev desktop-file-utils groff-base man-db ccache
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
