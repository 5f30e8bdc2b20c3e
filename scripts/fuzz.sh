#!/usr/bin/env bash
# Builds the libFuzzer target of the project reader (clang, address
# sanitizer) in build-fuzz and runs it for a bounded time.
#   scripts/fuzz.sh [SECONDS]   (default 60)
# Findings (crash-*, timeout-*, oom-*) land in build-fuzz/findings; the
# corpus grows in build-fuzz/corpus, seeded from fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-60}"
BUILD=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNORVEX_FUZZ=ON -DNORVEX_BUILD_GUI=OFF -DNORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target fuzz_project_reader
mkdir -p "$BUILD/corpus" "$BUILD/findings"
cp -n fuzz/corpus/* "$BUILD/corpus/" 2>/dev/null || true
# A hang or a memory hog counts as a finding: 10 s per input, 2 GiB.
"$BUILD/fuzz/fuzz_project_reader" "$BUILD/corpus" \
  -dict=fuzz/project.dict -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -artifact_prefix="$BUILD/findings/" -print_final_stats=1
