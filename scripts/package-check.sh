#!/usr/bin/env bash
# Installs a package made by package.sh on this machine (as root), starts the installed stockdesk
# under Xvfb as a user whose program folder does not exist yet, checks that the demo book was made
# in the user's data folder and that stockdesk-admin sees it, then removes the package again.
# Usage: package-check.sh <stockdesk_*.deb>
set -euo pipefail
deb=$(realpath "$1")
# Installing a package needs root.
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
dpkg -i "$deb" || DEBIAN_FRONTEND=noninteractive apt-get -f install -y -qq
user=sdpkgcheck
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
data=$home/.local/share/stockdesk
trap 'userdel -r "$user" >/dev/null 2>&1 || true' EXIT
rm -rf "$data"
as_user() { runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }

for program in stockdesk stockdesk-admin scanlink scanrecv; do
    as_user "/usr/bin/$program" --version | grep -q "$program"
done
# The first start seeds the user's program folder and makes the demo book there.
as_user STOCKDESK_SNAPSHOT="$home/first.png" STOCKDESK_SNAPSHOT_USER=admin \
    timeout 90 xvfb-run -a -s "-screen 0 1366x768x24" /usr/bin/stockdesk >/dev/null 2>&1
for f in Config.ini DB Books/demo.sqlite; do
    [ -e "$data/$f" ] || { echo "missing after the first start: $data/$f" >&2; exit 1; }
done
[ -s "$home/first.png" ] || { echo "the installed stockdesk showed no window" >&2; exit 1; }
as_user /usr/bin/stockdesk-admin books | grep -q "^demo"$'\t'
as_user /usr/bin/stockdesk-admin check demo
[ -e /usr/share/applications/stockdesk.desktop ] && [ -e /usr/share/icons/hicolor/48x48/apps/stockdesk.png ]

dpkg -r stockdesk >/dev/null
for f in /usr/bin/stockdesk /usr/bin/stockdesk-admin /usr/share/stockdesk /usr/share/applications/stockdesk.desktop; do
    [ ! -e "$f" ] || { echo "left behind by the removal: $f" >&2; exit 1; }
done
# The user's own files stay.
[ -e "$data/Books/demo.sqlite" ]
echo "package $(basename "$deb"): installed, first start made the demo book in $data, removed"
