#!/usr/bin/env bash
# Cross-builds the Windows x64 side into build-windows/ with MinGW-w64: the
# system library, NorvexUpd.cpl and the programs the Wine tests run
# (bin/norvex_win_tests.exe, bin/NorvexCplHost.exe, bin/client/NorvexUpdate.exe).
# Needs the packages of scripts/deps.sh; the Linux build's ctest runs the
# Wine tests when configured with -DNORVEX_WINDOWS_BUILD_DIR=<this folder>.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
cmake --build build-windows -j"${NORVEX_JOBS:-2}"
