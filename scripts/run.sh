#!/usr/bin/env bash
# Builds the programs (not the tests) and starts stockdesk on the embedded demo book of the
# program folder build/bin.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/build.sh" stockdesk scanlink scanrecv sharedkit
exec "$build/bin/stockdesk" "$@"
