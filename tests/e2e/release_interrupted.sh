#!/usr/bin/env bash
# A release that fails or is killed half-way leaves the previous release as
# it was: a write failure through a file size limit ("disk full"), the run
# killed by that limit, and the run after it that clears what was left.
set -uo pipefail
BIN="${NORVEX_BIN_DIR:?}"
SRC="${NORVEX_SOURCE_DIR:?}"
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp -r "$SRC/examples/demo" "$T/demo"
mkdir "$T/home"
cp "$SRC/examples/home/NorvexAdmin.xml" "$SRC/examples/home/Vendor.xml" "$T/home/"
export NORVEX_HOME="$T/home"
admin() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$BIN/NorvexAdmin" "$@"; }
OUT="$T/home/Output"
cd "$T"

# The release in the output folder checked against its own control file.
verify_release() {
  rm -rf "$T/check" && mkdir "$T/check"
  cp "$OUT/NorvexDemo/Demo.nvs" "$T/check/Demo.nvs"
  "$BIN/nvxtool" verify "$T/check/Demo.nvs" "$OUT" > "$T/verify.out" || fail "$1: $(cat "$T/verify.out")"
}

admin -p demo/Demo.xml -s > /dev/null 2> err0 || fail "first run: $(cat err0)"
verify_release "first run"
cp -a "$OUT" before

# New content that does not fit under the limit (random bytes do not shrink).
head -c 3000000 /dev/urandom > demo/payload/DemoCore.dll
echo "neu" >> demo/payload/readme.txt

# --- Disk full: writes fail with EFBIG, the run reports it -------------------
( ulimit -f 1024; trap '' XFSZ; exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$BIN/NorvexAdmin" -p demo/Demo.nvs -s ) > out1 2> err1; rc=$?
[ $rc != 0 ] || fail "full disk reported as success"
grep -q "Speicherplatz" err1 || fail "full disk not named: $(cat err1)"
diff -r before "$OUT" > /dev/null || fail "previous release changed: $(diff -rq before "$OUT")"
verify_release "after the full disk"

# --- Killed by the limit: a temporary file may stay, the release does not change
( ulimit -f 1024; exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$BIN/NorvexAdmin" -p demo/Demo.nvs -s ) > out2 2> err2; rc=$?
[ $rc != 0 ] || fail "killed run exit 0"
verify_release "after the killed run"
for f in before/*/*; do
  cmp -s "$f" "$OUT/${f#before/}" || fail "previous release changed: $f"
done

# --- The next run completes and leaves nothing of the killed one behind -----
admin -p demo/Demo.nvs -s > out3 2> err3 || fail "run after the failures: $(cat err3)"
leftover=$(find "$OUT" -name '*.nvxnew')
[ -z "$leftover" ] || fail "temporary files left: $leftover"
verify_release "after the complete run"
"$BIN/nvxtool" verify demo/Demo.nvs > /dev/null || fail "project does not match the release"
bzip2 -dc "$OUT/NorvexDemo/DemoCore.dl_" | cmp -s - demo/payload/DemoCore.dll || fail "new file not published"
echo OK
