#!/usr/bin/env bash
# SIGINT and SIGTERM during an unattended release cancel it like the cancel
# button: exit 130 / 143, no temporary server files, the previous release
# whole. The signal is sent once the run reports that it compresses the
# large file, which takes far longer than the signal needs to arrive.
set -uo pipefail
BIN="${NORVEX_BIN_DIR:?}"
SRC="${NORVEX_SOURCE_DIR:?}"
T=$(mktemp -d)
PID=
trap '[ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null; rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp -r "$SRC/examples/demo" "$T/demo"
mkdir "$T/home"
cp "$SRC/examples/home/NorvexAdmin.xml" "$SRC/examples/home/Vendor.xml" "$T/home/"
export NORVEX_HOME="$T/home"
OUT="$T/home/Output"
cd "$T"

verify_release() {
  rm -rf "$T/check" && mkdir "$T/check"
  cp "$OUT/NorvexDemo/Demo.nvs" "$T/check/Demo.nvs"
  "$BIN/nvxtool" verify "$T/check/Demo.nvs" "$OUT" > "$T/verify.out" || fail "$1: $(cat "$T/verify.out")"
}

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$BIN/NorvexAdmin" -p demo/Demo.xml -s > /dev/null 2> err0 ||
  fail "first run: $(cat err0)"
verify_release "first run"
cp -a "$OUT" before

# Random bytes compress slowly and do not shrink.
head -c 96000000 /dev/urandom > demo/payload/DemoCore.dll
mkfifo "$T/pipe"

for case in "INT 130" "TERM 143"; do
  set -- $case
  sig=$1 want=$2
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$BIN/NorvexAdmin" -p demo/Demo.nvs -s \
    > "$T/pipe" 2> "err.$sig" &
  PID=$!
  exec 3< "$T/pipe"
  : > "out.$sig"
  sent=
  while IFS= read -r line <&3; do
    echo "$line" >> "out.$sig"
    if [ -z "$sent" ] && [[ $line == *"Komprimiere DemoCore.dll"* ]]; then
      kill -"$sig" "$PID"
      sent=1
    fi
  done
  exec 3<&-
  wait "$PID"; rc=$?
  PID=
  [ -n "$sent" ] || fail "SIG$sig: the run never compressed DemoCore.dll: $(cat "out.$sig" "err.$sig")"
  [ "$rc" = "$want" ] || fail "SIG$sig: exit $rc, expected $want: $(cat "err.$sig")"
  grep -q "nicht vollständig erzeugt" "err.$sig" || fail "SIG$sig: cancel not reported"
  leftover=$(find "$OUT" -name '*.nvxnew')
  [ -z "$leftover" ] || fail "SIG$sig: temporary files left: $leftover"
  for f in before/*/*; do
    cmp -s "$f" "$OUT/${f#before/}" || fail "SIG$sig: previous release changed: $f"
  done
  verify_release "after SIG$sig"
  # The project was saved as a cancelled run leaves it, and opens again.
  "$BIN/nvxtool" dump demo/Demo.nvs > /dev/null || fail "SIG$sig: project no longer opens"
done
echo OK
