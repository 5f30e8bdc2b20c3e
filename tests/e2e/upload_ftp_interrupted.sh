#!/usr/bin/env bash
# An FTP upload that stops half-way never leaves a control file on the
# server that names files the server does not have (or has in another
# state): the server is stopped by its process id right after it received
# the first payload file of the second program, which it reports itself.
set -uo pipefail
BIN="${NORVEX_BIN_DIR:?}"
SRC="${NORVEX_SOURCE_DIR:?}"
T=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill -KILL "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp -r "$SRC/examples/demo" "$T/demo"
mkdir "$T/home" "$T/ftp"
cp "$SRC/examples/home/NorvexAdmin.xml" "$SRC/examples/home/Vendor.xml" "$T/home/"
export NORVEX_HOME="$T/home"
cd "$T"

set_settings() {  # port
  /usr/bin/python3 - "$T/home/NorvexAdmin.xml" "$1" <<'EOF'
import re, sys
path, port = sys.argv[1:]
doc = open(path, "rb").read().decode("cp1252")
for name, value in (("FtpHostname", "ftp://127.0.0.1"), ("FtpPort", port), ("FtpUsername", "vendor"),
                    ("FtpPassword", "ftp-Secret")):
    doc, n = re.subn(r"<%s>[^<]*</%s>" % (name, name), "<%s>%s</%s>" % (name, value, name), doc)
    assert n == 1, name
open(path, "wb").write(doc.encode("cp1252"))
EOF
}
# The FTP server, holding still once it received a file matching $1.
start_server() {  # hold-pattern log
  /usr/bin/python3 "$SRC/tests/support/ftpserver/faulty_ftpd.py" --dir "$T/ftp" --mode hold --hold "$1" \
    --user vendor --password ftp-Secret > "$2" 2>&1 &
  SERVER=$!
  PIDS+=($SERVER)
  for _ in $(seq 300); do grep -q "^listening on" "$2" && break; sleep 0.1; done
  PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$2")
  [ -n "$PORT" ] || fail "FTP server did not start: $(cat "$2")"
  set_settings "$PORT"
}
# Every control file on the server names only files of its program that
# are there, with the checksum it records. (A control file holds the whole
# project; clients read their own program's part of it.)
check_server() {  # when
  /usr/bin/python3 - "$BIN/nvxtool" "$T/ftp/updates/NorvexDemo" "$1" <<'EOF' || exit 1
import os, subprocess, sys, xml.etree.ElementTree as ET
tool, folder, when = sys.argv[1:]
controls = [n for n in os.listdir(folder) if n.endswith(".nvs")]
for control in controls:
    doc = subprocess.run([tool, "dump", os.path.join(folder, control)], check=True, capture_output=True).stdout
    root = ET.fromstring(doc)
    mine = [p for p in root.iter("Item") if p.find("Files") is not None and
            (p.findtext("Name") or "").replace(" ", "_") + ".nvs" == control]
    if len(mine) != 1:
        sys.exit("FAIL: %s: %s holds no program of its name" % (when, control))
    for item in mine[0].find("Files"):
        source, crc = item.find("Location/Source"), item.find("FileOutline/CompressedChecksum")
        if source is None or crc is None or not source.text:
            continue
        name = os.path.basename(source.text.replace("\\", "/"))
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            sys.exit("FAIL: %s: %s names the missing file %s" % (when, control, name))
        have = subprocess.run([tool, "crc", path], check=True, capture_output=True, text=True).stdout.strip()
        if have != crc.text:
            sys.exit("FAIL: %s: %s names %s with %s, the server has %s" % (when, control, name, crc.text, have))
print("%s: %d control file(s) consistent" % (when, len(controls)))
EOF
}

/usr/bin/python3 - demo/Demo.xml demo/Ftp.xml <<'EOF'
import re, sys
doc = open(sys.argv[1], "rb").read().decode("cp1252")
doc = re.sub(r"<UpdateUrl>[^<]*</UpdateUrl>", "<UpdateUrl>ftp://127.0.0.1/updates</UpdateUrl>", doc)
open(sys.argv[2], "wb").write(doc.encode("cp1252"))
EOF

# --- A complete upload of the first release ------------------------------------
start_server '$^' ftpd1.log
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$BIN/NorvexAdmin" -p demo/Ftp.xml -s -u > out1 2> err1 ||
  fail "first upload: $(cat err1)"
for f in NorvexDemo.nvs NorvexDemo_Tools.nvs Konverter.ex_ konverter.in_; do
  [ -f "$T/ftp/updates/NorvexDemo/$f" ] || fail "first upload: $f missing"
done
check_server "first upload"
kill -KILL "$SERVER"; wait "$SERVER" 2>/dev/null

# --- Both programs changed; the server stops inside the second one ------------
echo "neu" >> demo/payload/readme.txt
echo "neu" >> demo/payload/tools/Konverter.exe
echo "neu=1" >> demo/payload/tools/konverter.ini
start_server '^(Konverter\.ex_|konverter\.in_)$' ftpd2.log
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$BIN/NorvexAdmin" -p demo/Ftp.nvs -s -u > out2 2> err2 &
ADMIN=$!
PIDS+=($ADMIN)
held=
while kill -0 "$ADMIN" 2>/dev/null; do
  if grep -Eq "^received (Konverter\.ex_|konverter\.in_)$" ftpd2.log; then held=1; break; fi
  sleep 0.1
done
[ -n "$held" ] || fail "the upload never reached the second program: $(cat ftpd2.log out2 err2)"
grep -q "^received readme.tx_$" ftpd2.log || fail "the first program was not sent first: $(cat ftpd2.log)"
kill -KILL "$SERVER"; wait "$SERVER" 2>/dev/null
wait "$ADMIN"; rc=$?
[ "$rc" != 0 ] || fail "an interrupted upload exited 0"
check_server "interrupted upload"

# --- The next complete upload publishes both programs again ---------------------
start_server '$^' ftpd3.log
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$BIN/NorvexAdmin" -p demo/Ftp.nvs -s -u > out3 2> err3 ||
  fail "upload after the interruption: $(cat err3)"
[ -f "$T/ftp/updates/NorvexDemo/NorvexDemo_Tools.nvs" ] || fail "second control file not sent again"
check_server "complete upload"
echo OK
