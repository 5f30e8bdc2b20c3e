#!/usr/bin/env bash
# Builds a libFuzzer target (clang, address sanitizer) in build-fuzz and
# runs it for a bounded time.
#   scripts/fuzz.sh [SECONDS] [TARGET]   (default 60 s, project_reader)
# TARGET: project_reader, reg_hive or pe_version.
# Findings (crash-*, timeout-*, oom-*) land in build-fuzz/findings/TARGET;
# the corpus grows in build-fuzz/corpus/TARGET, seeded from fuzz/corpus*.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-60}"
TARGET="${2:-project_reader}"
BUILD=build-fuzz
case "$TARGET" in
  project_reader) SEEDS=fuzz/corpus; EXTRA=(-dict=fuzz/project.dict -max_len=65536) ;;
  reg_hive) SEEDS=fuzz/corpus_reg_hive; EXTRA=(-max_len=65536) ;;
  pe_version) SEEDS=fuzz/corpus_pe_version; EXTRA=(-max_len=16384) ;;
  *) echo "unknown target $TARGET" >&2; exit 2 ;;
esac
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNORVEX_FUZZ=ON -DNORVEX_BUILD_GUI=OFF -DNORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target "fuzz_$TARGET"
mkdir -p "$BUILD/corpus/$TARGET" "$BUILD/findings/$TARGET"
cp -n "$SEEDS"/* "$BUILD/corpus/$TARGET/" 2>/dev/null || true
# A hang or a memory hog counts as a finding: 10 s per input, 2 GiB.
"$BUILD/fuzz/fuzz_$TARGET" "$BUILD/corpus/$TARGET" "${EXTRA[@]}" \
  -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$BUILD/findings/$TARGET/" -print_final_stats=1
