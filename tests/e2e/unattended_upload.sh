#!/usr/bin/env bash
# NorvexAdmin -p PROJECT -s -u on a copy of the bundled example: the release
# is created and uploaded into a folder, to pyftpdlib and to the reference
# update server, all on 127.0.0.1; servers are stopped by their process id.
set -euo pipefail
BIN="${NORVEX_BIN_DIR:?}"
SRC="${NORVEX_SOURCE_DIR:?}"
T=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp -r "$SRC/examples/demo" "$T/demo"
mkdir "$T/home"
cp "$SRC/examples/home/NorvexAdmin.xml" "$SRC/examples/home/Vendor.xml" "$T/home/"
export NORVEX_HOME="$T/home"
admin() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$BIN/NorvexAdmin" "$@"; }
cd "$T"
OUT="$T/home/Output"

# A copy of the example project with another update address.
with_address() {  # project-in project-out address
  /usr/bin/python3 - "$1" "$2" "$3" <<'EOF'
import re, sys
doc = open(sys.argv[1], "rb").read().decode("cp1252")
doc = re.sub(r"<UpdateUrl>[^<]*</UpdateUrl>", "<UpdateUrl>%s</UpdateUrl>" % sys.argv[3], doc)
open(sys.argv[2], "wb").write(doc.encode("cp1252"))
EOF
}
# A settings element of the copied settings file.
set_setting() {  # element value
  /usr/bin/python3 - "$T/home/NorvexAdmin.xml" "$1" "$2" <<'EOF'
import re, sys
path, name, value = sys.argv[1:]
doc = open(path, "rb").read().decode("cp1252")
doc, n = re.subn(r"<%s>[^<]*</%s>" % (name, name), "<%s>%s</%s>" % (name, value, name), doc)
assert n == 1, name
open(path, "wb").write(doc.encode("cp1252"))
EOF
}
# A control file is the saved project without its passwords.
same_as_project() {  # project.nvs control.nvs
  python3 - "$1" "$2" <<'EOF'
import re, sys, zlib
project, control = (zlib.decompress(open(p, "rb").read()) for p in sys.argv[1:3])
sys.exit(re.sub(rb"<Password>[^<]*</Password>", b"<Password></Password>", project) != control)
EOF
}
# Server files of both programs, as release creation left them.
same_as_output() {  # folder-of-NorvexDemo folder-of-Tools
  for f in DemoApp.ex_ DemoCore.dl_ readme.tx_ handbuch.htm_ beispiel.cs_ lizenz.rt_; do
    cmp -s "$OUT/NorvexDemo/$f" "$1/$f" || fail "$1/$f differs from the release"
  done
  for f in Konverter.ex_ konverter.in_; do
    cmp -s "$OUT/NorvexDemo Tools/$f" "$2/$f" || fail "$2/$f differs from the release"
  done
}

# --- Into a folder: the example's address "../home/Updates" -----------------
admin -p demo/Demo.xml -s -u --report "$T/report.json" > out1 2> err1 || fail "folder upload: $(cat err1)"
# The report: per program what was compressed and uploaded, the control
# file with the checksum the projects write.
/usr/bin/python3 - "$T/report.json" "$OUT" <<'EOF' || fail "report: $(cat "$T/report.json")"
import json, os, sys, zlib
r = json.load(open(sys.argv[1]))
assert r["exitCode"] == 0 and r["exitReason"] == "ok" and r["created"] and r["uploaded"], r
names = [p["name"] for p in r["programs"]]
assert names == ["NorvexDemo", "NorvexDemo Tools"], names
for p in r["programs"]:
    assert p["filesChecked"] == p["filesCompressed"] > 0, p
    assert p["filesUploaded"] > p["filesCompressed"] and p["filesCurrent"] == 0, p
    assert p["controlFile"] == os.path.join(sys.argv[2], p["name"], "Demo.nvs"), p
    crc = zlib.crc32(open(p["controlFile"], "rb").read())
    assert p["controlFileChecksum"] == (crc - (1 << 32) if crc >= 1 << 31 else crc), p
assert r["errors"] == [], r
EOF
UP="$T/home/Updates"
same_as_output "$UP/NorvexDemo" "$UP/NorvexDemo_Tools"
same_as_project demo/Demo.nvs "$UP/NorvexDemo/NorvexDemo.nvs" || fail "folder: control file is not the saved project"
[ -f "$UP/NorvexDemo_Tools/NorvexDemo_Tools.nvs" ] || fail "folder: second control file missing"
grep -q "^Upload-Methode: Netzwerk" out1 || fail "folder: no log lines: $(cat out1)"
grep -q "^8 Datei(en) auf Server hochgeladen,$" out1 || fail "folder: counters: $(cat out1)"
grep -q "^Skriptdatei(en): 2 hochgeladen, 0 aktuell$" out1 || fail "folder: control file counters: $(cat out1)"
[ "$(grep -c '^Kopieren von DemoApp.ex_ $' out1)" = 1 ] || fail "folder: log lines printed twice"

# --- FTP: pyftpdlib with a user account ---------------------------------------
mkdir "$T/ftp"
/usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p 0 -w -d "$T/ftp" -u vendor -P 'ftp-Secret' > ftpd.log 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do grep -q "starting FTP server" ftpd.log && break; sleep 0.1; done
FTP_PORT=$(sed -n 's/.*starting FTP server on 127\.0\.0\.1:\([0-9]*\).*/\1/p' ftpd.log)
[ -n "$FTP_PORT" ] || fail "pyftpdlib did not start: $(cat ftpd.log)"
set_setting FtpHostname "ftp://127.0.0.1"
set_setting FtpPort "$FTP_PORT"
set_setting FtpUsername vendor
set_setting FtpPassword 'ftp-Secret'
with_address demo/Demo.xml demo/Ftp.xml "ftp://127.0.0.1/updates"
admin -p demo/Ftp.xml -s -u > out2 2> err2 || fail "FTP upload: $(cat err2)"
FD="$T/ftp/updates/NorvexDemo"
same_as_output "$FD" "$FD"
[ -f "$FD/NorvexDemo.nvs" ] && [ -f "$FD/NorvexDemo_Tools.nvs" ] || fail "FTP: control files missing"
grep -q "^PASS (hidden)$" out2 || fail "FTP: password line not hidden"
! grep -q "ftp-Secret" out2 err2 || fail "FTP: password printed"
# Unchanged: only the dialog files and the control files go again.
admin -p demo/Ftp.nvs -s -u > out3 2> err3 || fail "second FTP upload: $(cat err3)"
grep -q "^Datei 'DemoApp.ex_' ist auf Server aktuell. Kein Upload$" out3 || fail "FTP: not compared: $(cat out3)"
grep -q "^7 Datei(en) auf Server aktuell$" out3 || fail "FTP: current count: $(cat out3)"
# A wrong password: exit 1 with the login error.
set_setting FtpPassword 'wrong'
set +e
admin -p demo/Ftp.nvs -s -u > /dev/null 2> err4; rc=$?
set -e
[ $rc = 1 ] || fail "FTP wrong password: exit $rc"
grep -q "Login fehlgeschlagen:" err4 || fail "FTP wrong password message: $(cat err4)"

# --- HTTP: the reference update server -----------------------------------------
HASH=$(printf 'Geheim 1\n' | "$BIN/updateserver" --hash-password --iterations 1000)
printf 'storage = storage\nhash-iterations = 1000\nadmin = admin:%s\n' "$HASH" > srv.conf
"$BIN/updateserver" --config srv.conf --port 0 --port-file srv.port --quiet > /dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -s srv.port ] && break; sleep 0.1; done
HTTP_PORT=$(cat srv.port)
[ -n "$HTTP_PORT" ] || fail "updateserver did not start"
set_setting DefaultServerPath "http://127.0.0.1:$HTTP_PORT/NorvexSvr.dll"
set_setting AdminUserPassword 'Geheim 1'
with_address demo/Demo.xml demo/Http.xml "http://127.0.0.1:$HTTP_PORT/NorvexSvr.dll/UpdateCheck"
admin -p demo/Http.xml -s -u > out5 2> err5 || fail "HTTP upload: $(cat err5)"
HD="$T/storage/NorvexDemo"
same_as_output "$HD" "$HD"
same_as_project demo/Http.nvs "$HD/Http.nvs" || fail "HTTP: control file is not the saved project"
grep -q "^Skriptdatei erfolgreich hochgeladen$" out5 || fail "HTTP: no reload: $(cat out5)"
! grep -q "Geheim" out5 err5 || fail "HTTP: password printed"
admin -p demo/Http.nvs -s -u > out6 2> err6 || fail "second HTTP upload: $(cat err6)"
# Unchanged payload is confirmed by its checksum; only the control file
# (its build number counts up with every release) goes again.
grep -q "^Datei DemoApp.ex_ aktuell auf Server$" out6 || fail "HTTP: not compared: $(cat out6)"
grep -q "^0 Datei(en) auf Server hochgeladen,$" out6 || fail "HTTP: unchanged files sent again: $(cat out6)"
grep -q "^Skriptdatei(en): [12] hochgeladen, [01] aktuell$" out6 || fail "HTTP: control file counters: $(cat out6)"
echo OK
