#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need, only those missing.
set -euo pipefail
pkgs=(
    build-essential cmake ninja-build pkg-config git ccache
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
    libzint-dev libfreexl-dev libminizip-dev libxlsxwriter-dev libvips-dev libjpeg-dev
    qtkeychain-qt6-dev libsqlite3-dev libcups2-dev libpq-dev libbenchmark-dev
    postgresql postgresql-contrib
    xvfb xauth fonts-noto-cjk poppler-utils qt6-translations-l10n openbox python3 zbar-tools
    dpkg-dev fakeroot file librsvg2-bin
    libcpp-httplib-dev libssl-dev chromium
)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js and npm (the browser test's driver comes from the npm registry): Debian's only where the
# machine has none, since a Node.js of its own ships npm and conflicts with Debian's.
command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
