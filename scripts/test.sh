#!/usr/bin/env bash
# Builds everything, starts a throw-away PostgreSQL server and runs every test on both engines.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/build.sh"
pgdir=/tmp/stockdesk-pgtest-$$
port=${SD_TEST_PG_PORT:-55432}
trap '"$top/scripts/pgtest.sh" stop "$pgdir"; rm -rf "$pgdir"' EXIT
"$top/scripts/pgtest.sh" start "$pgdir" "$port"
export SD_TEST_PG_HOST=127.0.0.1 SD_TEST_PG_PORT=$port SD_TEST_PG_USER=postgres
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
