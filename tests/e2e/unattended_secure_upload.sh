#!/usr/bin/env bash
# NorvexAdmin -p PROJECT -s -u over FTP with TLS (vsftpd, self-signed
# certificate) and over SFTP (sshd as a plain process with its own host
# key), with the server's certificate and host key trusted in the settings
# file as a user writes them there; first the runs that must refuse the
# server because nothing trusts it yet. All servers on 127.0.0.1, stopped
# by their process id.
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
# No known hosts of the user running the test are read or written.
export HOME="$T/userhome"
mkdir "$HOME"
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
# A server setting of the copied settings file, added when it is not there.
set_setting() {  # element value
  /usr/bin/python3 - "$T/home/NorvexAdmin.xml" "$1" "$2" <<'EOF'
import re, sys
from xml.sax.saxutils import escape
path, name, value = sys.argv[1:]
doc = open(path, "rb").read().decode("cp1252")
element = "<%s>%s</%s>" % (name, escape(value), name)
doc, n = re.subn(r"<%s>[^<]*</%s>" % (name, name), lambda m: element, doc)
if n == 0:
    doc = doc.replace("</ServerSettings>", "  %s\n  </ServerSettings>" % element)
open(path, "wb").write(doc.encode("cp1252"))
EOF
}
# Server files of both programs, as release creation left them.
same_as_output() {  # folder
  for f in DemoApp.ex_ DemoCore.dl_ readme.tx_ handbuch.htm_ beispiel.cs_ lizenz.rt_; do
    cmp -s "$OUT/NorvexDemo/$f" "$1/$f" || fail "$1/$f differs from the release"
  done
  for f in Konverter.ex_ konverter.in_; do
    cmp -s "$OUT/NorvexDemo Tools/$f" "$1/$f" || fail "$1/$f differs from the release"
  done
  [ -f "$1/NorvexDemo.nvs" ] && [ -f "$1/NorvexDemo_Tools.nvs" ] || fail "$1: control files missing"
}
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_for_port() {  # port log
  for _ in $(seq 300); do
    /usr/bin/python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$1" \
      2>/dev/null && return 0
    sleep 0.1
  done
  fail "server on port $1 did not start: $(cat "$2")"
}

# --- FTP with TLS: vsftpd, explicit (AUTH TLS) ------------------------------
mkdir -p "$T/ftps/pub"
chmod 777 "$T/ftps/pub"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$T/cert-key.pem" -out "$T/cert.pem" -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
FINGERPRINT=$(openssl x509 -noout -fingerprint -sha256 -in "$T/cert.pem" | sed 's/^[^=]*=//')
FTPS_PORT=$(free_port)
cat > vsftpd.conf <<EOF
listen=YES
listen_address=127.0.0.1
listen_port=$FTPS_PORT
background=NO
run_as_launching_user=YES
anonymous_enable=YES
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_world_readable_only=NO
anon_umask=022
no_anon_password=YES
anon_root=$T/ftps
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
rsa_cert_file=$T/cert.pem
rsa_private_key_file=$T/cert-key.pem
pasv_enable=YES
pasv_address=127.0.0.1
seccomp_sandbox=NO
EOF
/usr/sbin/vsftpd "$T/vsftpd.conf" > vsftpd.log 2>&1 &
PIDS+=($!)
wait_for_port "$FTPS_PORT" vsftpd.log
set_setting FtpHostname "ftpes://127.0.0.1:$FTPS_PORT"
set_setting FtpAnonymousLogin True
with_address demo/Demo.xml demo/Ftps.xml "ftpes://127.0.0.1/pub/updates"
FD="$T/ftps/pub/updates/NorvexDemo"

# Nothing trusts the self-signed certificate yet: refused, the message
# names its fingerprint, nothing is sent.
set +e
admin -p demo/Ftps.xml -s -u > out1 2> err1; rc=$?
set -e
[ $rc != 0 ] || fail "FTPS: an untrusted certificate was accepted"
grep -q "nicht vertrauenswürdig (SHA-256-Fingerabdruck $FINGERPRINT" err1 || fail "FTPS refusal: $(cat err1)"
grep -q "FtpCertFingerprint = $FINGERPRINT" err1 || fail "FTPS refusal does not name the setting: $(cat err1)"
[ ! -e "$FD" ] || fail "FTPS: files sent to an untrusted server"

# The fingerprint from the message, pinned in the settings.
set_setting FtpCertFingerprint "$FINGERPRINT"
admin -p demo/Ftps.xml -s -u > out2 2> err2 || fail "FTPS upload: $(cat err2)"
same_as_output "$FD"
grep -q "^Upload-Methode: FTPS$" out2 || fail "FTPS: method line: $(cat out2)"
admin -p demo/Ftps.nvs -s -u > out3 2> err3 || fail "second FTPS upload: $(cat err3)"
grep -q "^7 Datei(en) auf Server aktuell$" out3 || fail "FTPS: current count: $(cat out3)"
# Or the certificate as a CA file instead of the pin.
set_setting FtpCertFingerprint ""
set_setting FtpCaFile "$T/cert.pem"
admin -p demo/Ftps.nvs -s -u > out4 2> err4 || fail "FTPS upload with a CA file: $(cat err4)"
set_setting FtpCaFile ""

# --- SFTP: sshd with its own host key, a client key with a pass phrase -------
mkdir -p "$T/sftp/updates"
ssh-keygen -q -t ed25519 -N '' -f "$T/hostkey" < /dev/null
ssh-keygen -q -t ed25519 -N 'key Phrase 1' -f "$T/client" < /dev/null
HOSTKEY=$(ssh-keygen -l -E sha256 -f "$T/hostkey.pub" | cut -d' ' -f2)
SSH_PORT=$(free_port)
[ "$(id -u)" != 0 ] || mkdir -p /run/sshd
cat > sshd.conf <<EOF
ListenAddress 127.0.0.1
Port $SSH_PORT
HostKey $T/hostkey
AuthorizedKeysFile $T/client.pub
PidFile none
UsePAM no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
StrictModes no
Subsystem sftp internal-sftp
EOF
/usr/sbin/sshd -D -e -f "$T/sshd.conf" > sshd.log 2>&1 &
PIDS+=($!)
wait_for_port "$SSH_PORT" sshd.log
set_setting FtpHostname "sftp://127.0.0.1:$SSH_PORT"
set_setting FtpAnonymousLogin False
set_setting FtpUsername "$(id -un)"
set_setting SftpKeyFile "$T/client"
set_setting SftpKeyPassphrase 'key Phrase 1'
set_setting SftpKnownHosts "$T/known_hosts"
with_address demo/Demo.xml demo/Sftp.xml "sftp://127.0.0.1$T/sftp/updates"
SD="$T/sftp/updates/NorvexDemo"

# An unknown host key: unattended, the question's answer is No; the error
# names the key's SHA-256 fingerprint and the setting that trusts it.
set +e
admin -p demo/Sftp.xml -s -u > out5 2> err5; rc=$?
set -e
[ $rc != 0 ] || fail "SFTP: an unknown host key was accepted"
grep -q "$HOSTKEY" err5 || fail "SFTP refusal does not name the fingerprint: $(cat err5)"
grep -q "SftpHostKey" err5 || fail "SFTP refusal does not name the setting: $(cat err5)"
[ ! -e "$T/known_hosts" ] || fail "SFTP: the refused key was written to the known hosts"
[ ! -e "$SD" ] || fail "SFTP: files sent to an unknown server"

# The fingerprint from the message, trusted in the settings.
set_setting SftpHostKey "$HOSTKEY"
admin -p demo/Sftp.xml -s -u > out6 2> err6 || fail "SFTP upload: $(cat err6)"
same_as_output "$SD"
grep -q "^Upload-Methode: SFTP$" out6 || fail "SFTP: method line: $(cat out6)"
! grep -q "key Phrase 1" out6 err6 || fail "SFTP: pass phrase printed"
admin -p demo/Sftp.nvs -s -u > out7 2> err7 || fail "second SFTP upload: $(cat err7)"
grep -q "^7 Datei(en) auf Server aktuell$" out7 || fail "SFTP: current count: $(cat out7)"

# Or the key in the known hosts, as ssh-keyscan writes it.
set_setting SftpHostKey ""
ssh-keyscan -p "$SSH_PORT" -t ed25519 127.0.0.1 2>/dev/null > "$T/known_hosts"
grep -q "^\[127.0.0.1\]:$SSH_PORT ssh-ed25519 " "$T/known_hosts" || fail "ssh-keyscan: $(cat "$T/known_hosts")"
admin -p demo/Sftp.nvs -s -u > out8 2> err8 || fail "SFTP upload with known hosts: $(cat err8)"
# Another key behind the same address is refused, whatever the settings ask.
ssh-keygen -q -t ed25519 -N '' -f "$T/otherkey" < /dev/null
sed -i "s/ ssh-ed25519 .*/ $(cut -d' ' -f1,2 "$T/otherkey.pub" | sed 's/[\/&]/\\&/g')/" "$T/known_hosts"
set +e
admin -p demo/Sftp.nvs -s -u > out9 2> err9; rc=$?
set -e
[ $rc != 0 ] || fail "SFTP: a changed host key was accepted"
grep -q "hat sich geändert" err9 || fail "SFTP changed key: $(cat err9)"
echo OK
