#!/usr/bin/env bash
# Builds what the Debian package holds in build/ (or $BUILD_DIR) and makes
# stockdesk_<version>_amd64.deb there; prints the package's path last.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/build.sh" stockdesk stockdesk-admin scanlink scanrecv scanserve sharedkit icons
rm -f "$build"/stockdesk_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/stockdesk_*.deb
