#!/usr/bin/env bash
# NorvexAdmin -p PROJECT -s on a copy of the bundled example, without any
# display: server files, control files, the fixed answers, exit codes and
# the command-line messages; the result checked with nvxtool verify and
# the standard bzip2 tool.
set -euo pipefail
BIN="${NORVEX_BIN_DIR:?}"
SRC="${NORVEX_SOURCE_DIR:?}"
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp -r "$SRC/examples/demo" "$T/demo"
mkdir "$T/home"
cp "$SRC/examples/home/NorvexAdmin.xml" "$SRC/examples/home/Vendor.xml" "$T/home/"
export NORVEX_HOME="$T/home"
# The unattended mode must not need a display.
admin() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$BIN/NorvexAdmin" "$@"; }
# A control file is the saved project without its passwords.
same_as_project() {  # project.nvs control.nvs
  python3 - "$1" "$2" <<'EOF'
import re, sys, zlib
project, control = (zlib.decompress(open(p, "rb").read()) for p in sys.argv[1:3])
sys.exit(re.sub(rb"<Password>[^<]*</Password>", b"<Password></Password>", project) != control)
EOF
}

# --- First release from the plain project, run from another folder -----------
cd "$T"
admin -p demo/Demo.xml -s > out1 2> err1 || fail "first run: $(cat err1)"
OUT="$T/home/Output"
for f in DemoApp.ex_ DemoCore.dl_ readme.tx_ handbuch.htm_ beispiel.cs_ lizenz.rt_ Demo.nvs; do
  [ -f "$OUT/NorvexDemo/$f" ] || fail "missing NorvexDemo/$f"
done
for f in Konverter.ex_ konverter.in_ Demo.nvs; do
  [ -f "$OUT/NorvexDemo Tools/$f" ] || fail "missing NorvexDemo Tools/$f"
done
for f in "$OUT"/*/*_; do bzip2 -t "$f" || fail "not bzip2: $f"; done
bzip2 -dc "$OUT/NorvexDemo/readme.tx_" | cmp -s - demo/payload/readme.txt || fail "readme does not decode to itself"
# The opened ".xml" is saved as ".nvs" beside it; that file is the control file.
[ -f demo/Demo.nvs ] || fail "project not saved as Demo.nvs"
same_as_project demo/Demo.nvs "$OUT/NorvexDemo/Demo.nvs" || fail "control file is not the saved project"
same_as_project demo/Demo.nvs "$OUT/NorvexDemo Tools/Demo.nvs" || fail "second program has another control file"
grep -q "^Komprimiere DemoApp.exe" out1 || fail "no status lines on stdout"
grep -q "Ausgabeverzeichnis .* existiert nicht" err1 || fail "output folder question not printed"
grep -q -- "-> Ja (unbeaufsichtigt)" err1 || fail "answer to the folder question not printed"
"$BIN/nvxtool" verify demo/Demo.nvs > verify1 || fail "verify: $(cat verify1)"
"$BIN/nvxtool" dump demo/Demo.nvs > dump1
grep -q "<Build>18</Build>" dump1 || fail "build number not counted up"

# --- Second run on the saved project: nothing is compressed again -----------
admin -P demo/Demo.nvs /S > out2 2> err2 || fail "second run: $(cat err2)"
grep -q "(0 Datei(en) komprimiert)" out2 || fail "unchanged files compressed again: $(cat out2)"
"$BIN/nvxtool" dump demo/Demo.nvs > dump2
grep -q "<Build>19</Build>" dump2 || fail "build number not counted up in the second run"
# Without the build counter a run over unchanged files changes nothing, and
# the project file is left alone.
sed 's|<AutoIncBuild>True</AutoIncBuild>|<AutoIncBuild>False</AutoIncBuild>|' demo/Demo.xml > demo/Fixed.xml
admin -p demo/Fixed.xml -s > /dev/null 2> errf || fail "Fixed.xml: $(cat errf)"
cp -p demo/Fixed.nvs saved.nvs
touch -d '2001-01-01' demo/Fixed.nvs
admin -p demo/Fixed.nvs -s > /dev/null 2> errf || fail "Fixed.nvs: $(cat errf)"
[ "$(stat -c %Y demo/Fixed.nvs)" = "$(date -d 2001-01-01 +%s)" ] || fail "unchanged project rewritten"
cmp -s demo/Fixed.nvs saved.nvs || fail "unchanged project differs"
[ ! -s err2 ] || fail "second run printed warnings: $(cat err2)"
# An edit made in the ".xml" reaches its ".nvs" and the control file, even
# when the run itself changes nothing.
sed 's|<DefaultDescription>Das Beispielprogramm</DefaultDescription>|<DefaultDescription>Neu beschrieben</DefaultDescription>|' \
  demo/Fixed.xml > fixed.tmp && mv fixed.tmp demo/Fixed.xml
admin -p demo/Fixed.xml -s > /dev/null 2> errf || fail "edited Fixed.xml: $(cat errf)"
"$BIN/nvxtool" dump demo/Fixed.nvs > dumpf
grep -q "Neu beschrieben" dumpf || fail "edit in the .xml not saved to the .nvs"
same_as_project demo/Fixed.nvs "$OUT/NorvexDemo/Fixed.nvs" || fail "control file is not the project after the .xml edit"
# A changed included dialog text is saved and copied like any other change.
printf 'Neu: \xc4nderungen f\xfcr Gr\xf6\xdfe\r\n' > demo/texts/neu.txt
admin -p demo/Fixed.nvs -s > outn 2> errf || fail "changed dialog text: $(cat errf)"
grep -q "(0 Datei(en) komprimiert)" outn || fail "files compressed for a text change: $(cat outn)"
"$BIN/nvxtool" verify demo/Fixed.nvs "$OUT" > verifyn || fail "control file differs after a text change: $(cat verifyn)"
"$BIN/nvxtool" dump demo/Fixed.nvs > dumpn
grep -q "Gr&#xF6;&#xDF;e" dumpn || fail "new dialog text not in the project: $(grep InlineText dumpn)"
rm demo/texts/neu.txt
"$BIN/nvxtool" verify demo/Demo.nvs "$OUT" > /dev/null || fail "verify after the second run"

# --- Fixed answers: ungrouped files, dialogs without defaults, vendor data ---
python3 - demo/Demo.xml demo/Answers.xml <<'EOF'
import re, sys
doc = open(sys.argv[1], "rb").read().decode("cp1252")
# the first file loses its group
doc = re.sub(r"(<HierarchyNumber>\r\n)\s*<Integer>1</Integer>\r\n", r"\1", doc, count=1)
doc = doc.replace("[dtWhatsNew,dtEULA]", "[dtWhatsNew,dtEULA,dtFinalNotes]", 1)
doc = doc.replace("<Name>Beispiel Software GmbH</Name>", "<Name>Andere Firma</Name>", 1)
# both programs stay: without a window the first program is the current one
open(sys.argv[2], "wb").write(doc.encode("cp1252"))
EOF
admin -p demo/Answers.xml -s > out3 2> err3 || fail "run with questions: $(cat err3)"
grep -q "Es wurden nicht für alle Dialoge Vorgabewerte zugewiesen" err3 || fail "dialog defaults warning missing"
grep -q "Folgende Dateien sind keiner Gruppe zugeordnet" err3 || fail "ungrouped files warning missing"
[ "$(grep -c -- "-> Ignorieren (unbeaufsichtigt)" err3)" = 2 ] || fail "warnings not answered Ignore: $(cat err3)"
grep -q "Herstellerdaten des Projekts weichen" err3 || fail "vendor review warning missing"
"$BIN/nvxtool" dump demo/Answers.nvs > dump3
grep -q "<Name>Andere Firma</Name>" dump3 || fail "project vendor data not kept"

# --- Errors and usage ----------------------------------------------------------
set +e
admin -p demo/Demo.nvs > /dev/null 2> err4; rc=$?
[ $rc = 2 ] || fail "-p alone: exit $rc"
grep -q 'Der Parameter "-p" darf nicht allein verwendet werden.' err4 || fail "-p alone message: $(cat err4)"
admin -p demo/missing.nvs -s > /dev/null 2> err5; rc=$?
[ $rc = 1 ] || fail "missing project: exit $rc"
grep -q "Datei demo/missing.nvs kann nicht geöffnet werden." err5 || fail "missing project message: $(cat err5)"
grep -q "Das System kann die angegebene Datei nicht finden." err5 || fail "missing project message 2"
printf 'kein Projekt, nur Text' > bad.nvs
admin -p bad.nvs -s > /dev/null 2> err6; rc=$?
[ $rc = 1 ] || fail "invalid project: exit $rc"
grep -q "Ungültige Projektdatei" err6 || fail "invalid project message: $(cat err6)"
# another document, or a character reference the files cannot hold: no release
for f in other_root wide_reference; do
  cp "${NORVEX_TEST_DATA:?}/persistence/hostile/$f.xml" "$f.xml"
  admin -p "$f.xml" -s > /dev/null 2> err9; rc=$?
  [ $rc = 1 ] || fail "$f: exit $rc"
  grep -q "Ungültige Projektdatei" err9 || fail "$f message: $(cat err9)"
  [ ! -e "$f.nvs" ] || fail "$f: project written"
done
grep -q '"&#x65E5;" in <Name>, Zeile 9' err9 || fail "reference not named: $(cat err9)"
[ -z "$(ls "$OUT" | grep -v '^NorvexDemo')" ] || fail "a release folder for a refused project: $(ls "$OUT")"
admin -p -s > /dev/null 2>&1; rc=$?
[ $rc = 2 ] || fail "-p without a file: exit $rc"
# a payload file missing: exit 1 with the file named, nothing claimed
mv demo/payload/readme.txt demo/readme.bak
admin -p demo/Demo.nvs -s > /dev/null 2> err7; rc=$?
mv demo/readme.bak demo/payload/readme.txt
[ $rc = 1 ] || fail "missing payload: exit $rc"
grep -q "Folgende Datei(en) nicht gefunden:" err7 || fail "missing payload message: $(cat err7)"
# ... and its report says so
mv demo/payload/readme.txt demo/readme.bak
admin -p demo/Demo.nvs -s --report "$T/failed.json" > /dev/null 2>&1
mv demo/readme.bak demo/payload/readme.txt
/usr/bin/python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
assert r["exitCode"] == 1 and r["exitReason"] == "failed" and not r["created"], r
assert any("Folgende Datei(en) nicht gefunden:" in e for e in r["errors"]), r
' "$T/failed.json" || fail "failed run report: $(cat "$T/failed.json")"
# a program name that would leave the output folder
sed 's|<Name>NorvexDemo Tools</Name>|<Name>..</Name>|' demo/Demo.xml > demo/Escape.xml
admin -p demo/Escape.xml -s > /dev/null 2> err8; rc=$?
[ $rc = 1 ] || fail "escaping program name: exit $rc"
grep -q 'Der Programmname ".." kann nicht als Ordner' err8 || fail "escape message: $(cat err8)"
[ ! -e "$T/home/Konverter.ex_" ] && [ ! -e demo/Escape.nvs ] || fail "the escaping run wrote files"
set -e

admin --help > help || fail "--help"
grep -q "files without a group" help || fail "--help does not list the answers"
admin --version > version || fail "--version"
grep -q "^NorvexAdmin " version || fail "--version text"
echo OK
