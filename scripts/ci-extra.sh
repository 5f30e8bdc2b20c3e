#!/usr/bin/env bash
# The second CI configuration, run by scripts/test.sh after the main build:
# built with AddressSanitizer (leak checking on) and UndefinedBehaviorSanitizer, running the
# unit tests and the GUI tests (offscreen, in the German locale as the main
# run). Only what those need is built (targets unit_tests and gui_tests: the
# core, the programs and the test programs; no help pictures, no Windows
# side), into build-sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build-sanitize
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# -O1: the sanitizers' usual level; the tests run fast enough with it.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DNORVEX_SANITIZE=ON -DNORVEX_WERROR=ON "${launcher[@]}" "$@" >/dev/null
cmake --build "$BUILD" -j"${NORVEX_JOBS:-2}" --target unit_tests gui_tests
cd "$BUILD"
# LeakSanitizer included: a test that leaves memory behind fails.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --output-on-failure --timeout 900 -j2 -L 'unit|gui'

# Without the user interface (no Qt): the headless programs build and run.
cd ..
cmake -S . -B build-nogui -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0" \
  -DNORVEX_BUILD_GUI=OFF -DNORVEX_BUILD_TESTS=OFF -DNORVEX_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build-nogui -j"${NORVEX_JOBS:-2}" --target NorvexAdmin nvxtool
build-nogui/bin/NorvexAdmin --version
