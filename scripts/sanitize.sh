#!/usr/bin/env bash
# The sanitizer job: builds the workbook readers and writer, the file utilities, the serial
# protocol classes (BlockLink, RecordLayouts, UploadReceiver) and their tests with
# AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its own, then runs those
# tests, the damaged workbooks in tests/masterdata/fixtures/damaged among them. Any finding
# fails the run. Usage: scripts/sanitize.sh [extra ctest arguments]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$top/build-asan}
tests=(tst_workbookfiles tst_listgrid tst_sharedkit_files tst_blocklink tst_recordlayouts tst_scanrecv)

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# -O1 keeps the build quick and the reports readable.
cmake -S "$top" -B "$build" -G Ninja -DSD_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${SD_JOBS:-2}" --target "${tests[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j 2 -R "^($(IFS='|'; echo "${tests[*]}"))\$" "$@"
