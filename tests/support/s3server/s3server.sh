#!/usr/bin/env bash
# A one-node object store for the tests: a monitor, one object storage
# daemon keeping its data in memory and the RADOS gateway, each a plain
# process with its configuration, data, logs and process ids in DIR, on
# free ports of 127.0.0.1. The gateway speaks HTTP on PORT and HTTPS (a
# self-signed certificate for 127.0.0.1, DIR/cert.pem) on TLSPORT.
#
#   s3server.sh start DIR   prints PORT=.. TLSPORT=.. ACCESS=.. SECRET=..
#                           BUCKET=.. CERT=.. once the bucket exists
#   s3server.sh stop DIR    ends the processes it started (by their ids)
#
# Exit code 77 when the packages are missing (radosgw, ceph-mon, ceph-osd).
set -euo pipefail
cmd=${1:?start or stop}
D=${2:?folder}

if [ "$cmd" = stop ]; then
  for f in "$D"/run/*.pid; do
    [ -f "$f" ] || continue
    pid=$(cat "$f")
    kill "$pid" 2>/dev/null || true
  done
  # Wait a little for them to go, then end what is left.
  for _ in $(seq 50); do
    alive=0
    for f in "$D"/run/*.pid; do
      [ -f "$f" ] && kill -0 "$(cat "$f")" 2>/dev/null && alive=1
    done
    [ $alive = 0 ] && break
    sleep 0.1
  done
  for f in "$D"/run/*.pid; do
    [ -f "$f" ] && kill -9 "$(cat "$f")" 2>/dev/null || true
  done
  exit 0
fi

for tool in ceph-mon ceph-osd radosgw radosgw-admin monmaptool ceph-authtool ceph curl openssl; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install radosgw ceph-mon ceph-osd)"; exit 77; }
done

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_port() {
  for _ in $(seq 600); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

mkdir -p "$D"/run "$D"/log "$D"/osd "$D"/mon
MONPORT=$(free_port)
PORT=$(free_port)
TLSPORT=$(free_port)
FSID=$(cat /proc/sys/kernel/random/uuid)
ACCESS=NVXTESTACCESSKEY
SECRET=nvx-test-secret-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')
BUCKET=updates
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$D/key.pem" -out "$D/cert.pem" -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null

cat >"$D/ceph.conf" <<EOF
[global]
fsid = $FSID
mon host = v2:127.0.0.1:$MONPORT
public addr = 127.0.0.1
ms bind ipv6 = false
auth cluster required = none
auth service required = none
auth client required = none
ms mon client mode = crc
ms client mode = crc
ms cluster mode = crc
ms service mode = crc
run dir = $D/run
admin socket = $D/run/\$name.asok
log file = $D/log/\$name.log
pid file = $D/run/\$name.pid
keyring = $D/keyring
osd pool default size = 1
osd pool default min size = 1
mon allow pool size one = true
mon warn on pool no redundancy = false
osd crush chooseleaf type = 0
osd pool default pg autoscale mode = off
osd pool default pg num = 8
osd pool default pgp num = 8
mon max pg per osd = 1000
mon data avail warn = 1
mon data avail crit = 0
osd objectstore = memstore
memstore device bytes = 1073741824
osd data = $D/osd
mon data = $D/mon
[client.rgw]
rgw frontends = beast endpoint=127.0.0.1:$PORT ssl_endpoint=127.0.0.1:$TLSPORT ssl_certificate=$D/cert.pem ssl_private_key=$D/key.pem
rgw data = $D/rgw
rgw dns name = localhost
EOF
C=(-c "$D/ceph.conf")
ceph-authtool --create-keyring "$D/keyring" --gen-key -n mon. --cap mon 'allow *' >/dev/null
monmaptool --create --addv a "[v2:127.0.0.1:$MONPORT]" --fsid "$FSID" "$D/monmap" >/dev/null
ceph-mon "${C[@]}" --mkfs -i a --monmap "$D/monmap" >>"$D/log/setup.log" 2>&1
ceph-mon "${C[@]}" -i a >>"$D/log/setup.log" 2>&1
timeout 60 ceph "${C[@]}" osd create >>"$D/log/setup.log" 2>&1
ceph-osd "${C[@]}" -i 0 --mkfs >>"$D/log/setup.log" 2>&1
ceph-osd "${C[@]}" -i 0 >>"$D/log/setup.log" 2>&1
radosgw "${C[@]}" -n client.rgw >>"$D/log/setup.log" 2>&1
wait_port "$PORT" || { echo "the gateway does not answer on $PORT"; tail -20 "$D/log/client.rgw.log"; exit 1; }
timeout 60 radosgw-admin "${C[@]}" user create --uid=nvx --display-name=nvx --access-key="$ACCESS" \
  --secret="$SECRET" >>"$D/log/setup.log" 2>&1
curl -sS --fail --aws-sigv4 aws:amz:us-east-1:s3 --user "$ACCESS:$SECRET" \
  -H x-amz-content-sha256:UNSIGNED-PAYLOAD -X PUT "http://127.0.0.1:$PORT/$BUCKET" >>"$D/log/setup.log" 2>&1
echo "PORT=$PORT TLSPORT=$TLSPORT ACCESS=$ACCESS SECRET=$SECRET BUCKET=$BUCKET CERT=$D/cert.pem"
