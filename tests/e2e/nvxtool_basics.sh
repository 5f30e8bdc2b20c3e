#!/usr/bin/env bash
# nvxtool convert / dump / crc on real files, checked with the standard tools.
set -euo pipefail
BIN="${NORVEX_BIN_DIR:?}"
FIX="${NORVEX_TEST_DATA:?}/persistence/small_project.xml"
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# plain -> compressed -> plain is byte-identical; the packed file is one zlib stream
"$BIN/nvxtool" convert "$FIX" "$T/p.nvs"
python3 -c 'import sys,zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],"rb").read()))' "$T/p.nvs" > "$T/inflated.xml"
cmp "$FIX" "$T/inflated.xml" || fail "packed form is not the plain document"
"$BIN/nvxtool" convert "$T/p.nvs" "$T/back.XML"
cmp "$FIX" "$T/back.XML" || fail "round trip changed bytes"
"$BIN/nvxtool" dump "$T/p.nvs" > "$T/dump.xml"
cmp "$FIX" "$T/dump.xml" || fail "dump differs"

# invalid input: exit 1 and the German message, and the output is not created
printf 'not a project at all' > "$T/bad.nvs"
if "$BIN/nvxtool" convert "$T/bad.nvs" "$T/out.xml" 2> "$T/err"; then fail "bad file accepted"; fi
grep -q "Ungültige Projektdatei" "$T/err" || fail "no message: $(cat "$T/err")"
[ ! -e "$T/out.xml" ] || fail "output written for a bad input"
# documents that are no project, and references the format cannot hold:
# refused with the reason, never converted into an empty project
while IFS='|' read -r name reason; do
  if "$BIN/nvxtool" convert "${NORVEX_TEST_DATA}/persistence/hostile/$name" "$T/out.nvs" 2> "$T/err"; then
    fail "$name accepted"
  fi
  grep -qF "$reason" "$T/err" || fail "$name: $(cat "$T/err")"
  grep -q "^Ungültige Projektdatei: " "$T/err" || fail "$name: $(cat "$T/err")"
  [ ! -e "$T/out.nvs" ] || fail "$name: output written"
done <<'EOF'
other_root.xml|beginnt mit <NorvexAdmin> statt mit <UpdateScript>
utf16.xml|als UTF-16 gespeichert
root_attribute.xml|Das Element <UpdateScript> trägt Attribute
wide_reference.xml|"&#x65E5;" in <Name>, Zeile 9
EOF

# crc: one line per file, signed decimal, 0 for a missing file
printf '123456789' > "$T/digits"
out=$("$BIN/nvxtool" crc "$T/digits" "$T/missing")
[ "$out" = $'-873187034\n0' ] || fail "crc output: $out"
"$BIN/nvxtool" convert --help | grep -q "Usage: nvxtool convert" || fail "no help"

# version: a file without a version resource says so (never 1.0.0.0)
if "$BIN/nvxtool" version "$T/digits" > "$T/out"; then fail "version: no error for a file without resource"; fi
grep -q "keine Versionsressource" "$T/out" || fail "version: $(cat "$T/out")"
"$BIN/nvxtool" version --json "$T/digits" > "$T/out.json" || true
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d==[{"file":sys.argv[2],"versionResource":False}], d' \
  "$T/out.json" "$T/digits" || fail "version --json: $(cat "$T/out.json")"

# registry: a key of a regedit export as the browser shows it, also as JSON
REG="${NORVEX_TEST_DATA}/system/regedit5.reg"
out=$("$BIN/nvxtool" registry "$REG" 'HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion')
grep -qF 'RegisteredOwner  REG_SZ  Jürgen Weiß' <<<"$out" || fail "registry: $out"
"$BIN/nvxtool" registry --json "$REG" 'HKLM\SOFTWARE\Firma' > "$T/reg.json" || fail "registry --json"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d[0]["subkeys"]==["Produkt"], d' "$T/reg.json" ||
  fail "registry --json: $(cat "$T/reg.json")"
if "$BIN/nvxtool" registry "$REG" 'HKLM\Fehlt' 2> "$T/err"; then fail "registry: missing key accepted"; fi
grep -q "Schlüssel nicht gefunden" "$T/err" || fail "registry: $(cat "$T/err")"
echo OK
