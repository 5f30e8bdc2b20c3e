#!/usr/bin/env bash
# NorvexAdmin -p PROJECT -s -u to S3 object storage: a one-node RADOS
# gateway on 127.0.0.1 (tests/support/s3server), the example project with
# "s3://bucket/prefix" in the host setting. First run, an unchanged run and
# a wrong secret. Exit 77 (skipped) only when the packages are missing.
set -euo pipefail
BIN="${NORVEX_BIN_DIR:?}"
SRC="${NORVEX_SOURCE_DIR:?}"
T=$(mktemp -d)
S3="$SRC/tests/support/s3server/s3server.sh"
cleanup() {
  bash "$S3" stop "$T/s3" >/dev/null 2>&1 || true
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$T/s3"
set +e
INFO=$(bash "$S3" start "$T/s3" 2>&1)
rc=$?
set -e
if [ $rc = 77 ]; then echo "SKIP: $INFO"; exit 77; fi
[ $rc = 0 ] || fail "the object store did not start: $INFO"
for kv in $(tail -n 1 <<<"$INFO"); do declare "S3_${kv%%=*}=${kv#*=}"; done

cp -r "$SRC/examples/demo" "$T/demo"
mkdir "$T/home"
cp "$SRC/examples/home/NorvexAdmin.xml" "$SRC/examples/home/Vendor.xml" "$T/home/"
export NORVEX_HOME="$T/home"
admin() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$BIN/NorvexAdmin" "$@"; }
cd "$T"
OUT="$T/home/Output"

# A settings element of the copied settings file, replaced or added.
set_setting() {  # element value
  /usr/bin/python3 - "$T/home/NorvexAdmin.xml" "$1" "$2" <<'EOF'
import re, sys
path, name, value = sys.argv[1:]
doc = open(path, "rb").read().decode("cp1252")
doc, n = re.subn(r"<%s>[^<]*</%s>" % (name, name), "<%s>%s</%s>" % (name, value, name), doc)
if n == 0:
    doc = doc.replace("</ServerSettings>", "  <%s>%s</%s>\n  </ServerSettings>" % (name, value, name))
open(path, "wb").write(doc.encode("cp1252"))
EOF
}
/usr/bin/python3 - demo/Demo.xml demo/S3.xml <<'EOF'
import re, sys
doc = open(sys.argv[1], "rb").read().decode("cp1252")
doc = re.sub(r"<UpdateUrl>[^<]*</UpdateUrl>", "<UpdateUrl>https://cdn.example.com/demo/</UpdateUrl>", doc)
open(sys.argv[2], "wb").write(doc.encode("cp1252"))
EOF
set_setting FtpHostname "s3://$S3_BUCKET/demo"
set_setting S3Endpoint "http://127.0.0.1:$S3_PORT"
set_setting S3PathStyle True
set_setting S3Region us-east-1
set_setting S3AccessKeyId "$S3_ACCESS"
set_setting S3SecretKey "$S3_SECRET"
set_setting UploadConnections 3

get() {  # key file
  curl -sS --fail --aws-sigv4 aws:amz:us-east-1:s3 --user "$S3_ACCESS:$S3_SECRET" \
    -H x-amz-content-sha256:UNSIGNED-PAYLOAD -o "$2" "http://127.0.0.1:$S3_PORT/$S3_BUCKET/$1"
}

admin -p demo/S3.xml -s -u > out1 2> err1 || fail "S3 upload: $(cat err1) $(cat out1)"
grep -q "^Upload-Methode: S3$" out1 || fail "S3: no method line: $(cat out1)"
# Every program's files go into the current program's folder, as by FTP.
for f in DemoApp.ex_ DemoCore.dl_ readme.tx_ handbuch.htm_ beispiel.cs_ lizenz.rt_; do
  get "demo/NorvexDemo/$f" got || fail "S3: $f missing"
  cmp -s "$OUT/NorvexDemo/$f" got || fail "S3: $f differs from the release"
done
for f in Konverter.ex_ konverter.in_; do
  get "demo/NorvexDemo/$f" got || fail "S3: $f missing"
  cmp -s "$OUT/NorvexDemo Tools/$f" got || fail "S3: $f differs from the release"
done
get demo/NorvexDemo/NorvexDemo.nvs got || fail "S3: control file missing"
cmp -s "$OUT/NorvexDemo/S3.nvs" got || fail "S3: control file is not the one written"
get demo/NorvexDemo/NorvexDemo_Tools.nvs got || fail "S3: second control file missing"
! grep -q "$S3_SECRET" out1 err1 || fail "S3: secret printed"

# Unchanged: only the dialog files and the control files go again.
admin -p demo/S3.nvs -s -u > out2 2> err2 || fail "second S3 upload: $(cat err2)"
grep -q "^Datei 'DemoApp.ex_' ist auf Server aktuell. Kein Upload$" out2 || fail "S3: not compared: $(cat out2)"
grep -q "^7 Datei(en) auf Server aktuell$" out2 || fail "S3: current count: $(cat out2)"

# A wrong secret: exit 1 with the server's refusal named.
set_setting S3SecretKey "not-the-secret"
set +e
admin -p demo/S3.nvs -s -u > out3 2> err3; rc=$?
set -e
[ $rc = 1 ] || fail "S3 wrong secret: exit $rc"
grep -q "SignatureDoesNotMatch" err3 || fail "S3 wrong secret message: $(cat err3)"
! grep -q "not-the-secret" out3 err3 || fail "S3: wrong secret printed"
echo OK
