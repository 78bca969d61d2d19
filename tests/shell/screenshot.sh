#!/usr/bin/env bash
# Starts stockdesk under a virtual X server on the shipped demo book in a scratch program folder,
# logs in as admin with an empty password through its own dialogs and saves a picture of the main
# window. Usage: screenshot.sh <stockdesk> <Config.ini> <out.png>
set -euo pipefail
exe=$1 config=$2 out=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp "$config" "$home/Config.ini"
mkdir -p "$home/config"
rm -f "$out"
STOCKDESK_HOME=$home XDG_CONFIG_HOME=$home/config \
    STOCKDESK_SNAPSHOT=$out STOCKDESK_SNAPSHOT_USER=admin \
    timeout 45 xvfb-run -a -s "-screen 0 1280x800x24" "$exe"
# A real picture, not an empty or cut file.
test -s "$out"
head -c 8 "$out" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$'
echo "main window picture: $out ($(stat -c %s "$out") bytes)"
