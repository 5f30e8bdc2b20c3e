#!/usr/bin/env bash
# Main job on the bundled example: install, build, create the release of the
# example project without any window and upload it into a local folder,
# check it and what was published with nvxtool verify, and show what was created.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${NORVEX_SKIP_DEPS:-}" = 1 ] || bash scripts/deps.sh
bash scripts/build.sh

# The example keeps its own settings (NorvexAdmin.xml: output folder
# "Output") and vendor profile (Vendor.xml) in examples/home; its update
# address is the folder examples/home/Updates.
export NORVEX_HOME="$PWD/examples/home"
echo "== NorvexAdmin -p examples/demo/Demo.xml -s -u"
build/bin/NorvexAdmin -p examples/demo/Demo.xml -s -u
echo
echo "== nvxtool verify examples/demo/Demo.nvs"
build/bin/nvxtool verify examples/demo/Demo.nvs
echo
echo "== nvxtool verify --remote examples/home/Updates --deep examples/demo/Demo.nvs"
build/bin/nvxtool verify --remote examples/home/Updates --deep examples/demo/Demo.nvs
echo
echo "== created in examples/home/Output (server files, control files)"
find examples/home/Output -type f | sort | while read -r f; do
  printf '%10d  %s\n' "$(stat -c %s "$f")" "${f#examples/home/Output/}"
done
echo
echo "== uploaded into examples/home/Updates"
find examples/home/Updates -type f | sort | while read -r f; do
  printf '%10d  %s\n' "$(stat -c %s "$f")" "${f#examples/home/Updates/}"
done
echo
echo "== the saved project (examples/demo/Demo.nvs): outline of DemoApp.exe"
build/bin/nvxtool dump examples/demo/Demo.nvs | tr -d '\r' |
  awk 'n == 0 && /<FileOutline>/{o=1} o{print} /<\/FileOutline>/{o=0; n=1}'
