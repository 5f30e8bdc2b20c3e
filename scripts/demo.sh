#!/usr/bin/env bash
# Main job on the bundled example: install, build, and show what the tools do.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${NORVEX_SKIP_DEPS:-}" = 1 ] || bash scripts/deps.sh
bash scripts/build.sh
echo "== nvxtool crc over the example payload"
find examples -type f ! -name '*.nvs' ! -name '*.xml' | sort | while read -r f; do
  printf '%s  %s\n' "$(build/bin/nvxtool crc "$f")" "$f"
done
