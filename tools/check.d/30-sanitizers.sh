#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: the unit tests, and the end-to-end tests that
# run the sanitized program.  Among them blurbit_dos_sizes_tests: /k's
# tables and the text streams built with the MS-DOS build's sizes, where an
# index past a table's end is reported here, as DOSBox never would.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${BLURBIT_JOBS:-$(nproc 2>/dev/null || echo 2)}
# With debug information, for the sanitizers' reports.
cmake -S . -B build-asan -DBLURBIT_SANITIZE=ON -DBLURBIT_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  ${BLURBIT_REALDATA_DIR:+-DBLURBIT_REALDATA_DIR="$BLURBIT_REALDATA_DIR"} >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs"
