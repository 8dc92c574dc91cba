#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the "asan" preset of CMakePresets.json: build-asan, PELICARTA_SANITIZE=ON),
# leaks checked, the upload run included.
#
#   scripts/sanitize.sh [ctest arguments...]     e.g. scripts/sanitize.sh -L unit
#
# Leaks of libraries that are not ours (fontconfig, Qt's platform plugins)
# are suppressed by tests/sanitizer/lsan.supp, entry by entry.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${SANITIZE_BUILD_DIR:-build-asan}

# Also in force while the build runs the test programs to list their cases.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

cmake --preset asan -B "$build" >/dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
