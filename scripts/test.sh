#!/usr/bin/env bash
# Installs the packages, builds and runs every test (unit, GUI, end to end).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${NORVEX_SKIP_DEPS:-}" = 1 ] || bash scripts/deps.sh
# The Windows side first, so that ctest runs it through wine.
bash scripts/build-windows.sh
# Warnings are errors in CI.
bash scripts/build.sh -DNORVEX_WINDOWS_BUILD_DIR="$PWD/build-windows" -DNORVEX_WERROR=ON
cd build
ctest --output-on-failure --timeout 600 -j2
cd ..
# Without the user interface, under the address and undefined behaviour
# sanitizers: the unit tests once more.
bash scripts/ci-extra.sh
# The Debian package: built, installed, run from the installed paths, removed.
[ "${NORVEX_SKIP_PACKAGE_TEST:-}" = 1 ] || bash scripts/package-test.sh
