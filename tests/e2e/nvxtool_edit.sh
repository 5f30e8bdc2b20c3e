#!/usr/bin/env bash
# nvxtool files / groups: edit a copy of the demo project, check the result,
# and check that every error leaves the project file byte for byte as it was.
set -euo pipefail
BIN="${NORVEX_BIN_DIR:?}"
SRC="${NORVEX_SOURCE_DIR:?}"
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
NVX="$BIN/nvxtool"
P="$T/proj.nvs"
"$NVX" convert "$SRC/examples/demo/Demo.xml" "$P"

mkdir -p "$T/in/Docs/Bilder"
printf a > "$T/in/Docs/a.txt"; printf b > "$T/in/Docs/Bilder/b.png"; printf h > "$T/in/Docs/.hidden"
printf x > "$T/in/tool.exe"

# Errors: exit 1, a German message, and the file untouched.
expect_error() {  # message-part, args...
  local msg=$1; shift
  cp "$P" "$T/before"
  if "$NVX" "$@" 2> "$T/err" > /dev/null; then fail "accepted: $*"; fi
  grep -q "$msg" "$T/err" || fail "message for '$*': $(cat "$T/err")"
  cmp -s "$P" "$T/before" || fail "project changed by failing '$*'"
}
expect_error "mehrere Programme" files add "$P" --target '{app}' "$T/in/tool.exe"
expect_error "Programm 'Nix' nicht gefunden" files list "$P" --program Nix
expect_error "Ungültiges Zielverzeichnis" files add "$P" --program NorvexDemo --target '{xyz}\a' "$T/in/tool.exe"
expect_error "nicht gefunden: $T/in/nope" files add "$P" --program NorvexDemo --target '{app}' "$T/in/tool.exe" "$T/in/nope"
expect_error "Keine Datei mit dem Ziel" files remove "$P" --program NorvexDemo '{app}\DemoApp.exe' '{app}\nope.dll'
expect_error "Gruppe 'Nix' nicht gefunden" groups assign "$P" --program NorvexDemo --group Nix '{app}\DemoApp.exe'

# Add a folder (recursive, hidden skipped) and a file; twice adds nothing new.
"$NVX" files add "$P" --program NorvexDemo --target '{app}\Extra' "$T/in/Docs" "$T/in/tool.exe" | grep -q "^3 Dateien" \
  || fail "add count"
"$NVX" files add "$P" --program NorvexDemo --target '{APP}\extra' "$T/in/Docs" | grep -q "^0 Dateien hinzugefügt, 2" \
  || fail "duplicates added"
"$NVX" files add "$P" --program NorvexDemo --delete --target '' "$T/in/tool.exe" > /dev/null
"$NVX" files list "$P" --program NorvexDemo > "$T/list"
grep -q $'^{app}\\\\Extra\\\\Docs\\\\Bilder\\\\b.png\tfmAdd\tucChecksum\t'"$T/in/Docs/Bilder/b.png"$'\t\t$' "$T/list" \
  || fail "nested file: $(cat "$T/list")"
grep -q $'^tool.exe\tfmDelete' "$T/list" || fail "delete entry"
grep -q "hidden" "$T/list" && fail "hidden file added"

# Groups: add one below another, assign a folder of files, list.
g=$("$NVX" groups add "$P" --program NorvexDemo Extras --type gtData)
sub=$("$NVX" groups add "$P" --program NorvexDemo Bilder --parent Extras)
"$NVX" groups assign "$P" --program NorvexDemo --group "$sub" '{app}\extra\docs\' | grep -q "^2 Zuordnungen" || fail "assign"
"$NVX" groups list "$P" --program NorvexDemo > "$T/groups"
grep -q "^  \[$g\] Extras <Daten>" "$T/groups" || fail "group line: $(cat "$T/groups")"
grep -q "^      - {app}\\\\Extra\\\\Docs\\\\a.txt" "$T/groups" || fail "member line: $(cat "$T/groups")"

# Remove a whole folder; the list shows it gone, the rest kept.
"$NVX" files remove "$P" --program NorvexDemo '{app}\Extra\Docs\' | grep -q "^2 Dateien entfernt" || fail "remove"
"$NVX" files list "$P" --program NorvexDemo > "$T/list2"
grep -q "Docs" "$T/list2" && fail "folder not removed"
grep -q $'^{app}\\\\Extra\\\\tool.exe' "$T/list2" || fail "other file lost"
echo OK
