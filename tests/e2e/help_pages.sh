#!/usr/bin/env bash
# The help pages: every page name the program asks for exists in German and
# English, every link and picture of the pages the build stages resolves,
# every rendered picture is used, and the program's self test finds its
# English module and help from the build.
set -euo pipefail
BIN="${NORVEX_BIN_DIR:?}"
SRC="${NORVEX_SOURCE_DIR:?}"
HELP="$BIN/../share/NorvexAdmin/Help"
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -d "$HELP" ] || fail "the build staged no help pages in $HELP"

# Names the program asks for (GetHelpFileName, HelpFileNameOf, help buttons):
# every quoted *.html/*.htm in the interface sources.
names=$(grep -rhoE '"/?[A-Za-z0-9_ /-]+\.html?"' "$SRC/src/gui" | tr -d '"' | sed 's|^/||' | sort -u)
[ "$(echo "$names" | wc -l)" -ge 15 ] || fail "too few help page names found in the sources: $names"
while IFS= read -r name; do
  for lang in "" "en/"; do
    [ -f "$SRC/help/$lang$name" ] || fail "help/$lang$name is missing (the program asks for $name)"
  done
done <<< "$names"

# German and English have the same pages.
(cd "$SRC/help" && find . -path ./en -prune -o -name '*.htm*' -print | sort) > "$T/de"
(cd "$SRC/help/en" && find . -name '*.htm*' -print | sort) > "$T/en"
diff "$T/de" "$T/en" > "$T/diff" || fail "German and English pages differ: $(cat "$T/diff")"

# Links, pictures and style sheets of the staged pages resolve; every
# rendered picture is embedded somewhere.
python3 - "$HELP" <<'PY' || exit 1
import os, re, sys, urllib.parse
root = sys.argv[1]
bad, used = [], set()
for d, _, files in os.walk(root):
    for f in files:
        if not f.endswith(('.htm', '.html')):
            continue
        page = os.path.join(d, f)
        text = open(page, encoding='utf-8').read()
        for attr, target in re.findall(r'\b(href|src)="([^"#]+)', text):
            if re.match(r'[a-z]+:', target):
                continue
            path = os.path.normpath(os.path.join(d, urllib.parse.unquote(target)))
            if attr == 'src':
                used.add(path)
            if not os.path.isfile(path):
                bad.append('%s: %s' % (os.path.relpath(page, root), target))
        if '<img' not in text and f != 'index.htm':
            bad.append('%s: no picture' % os.path.relpath(page, root))
for d, _, files in os.walk(root):
    for f in files:
        if f.endswith('.png') and os.path.normpath(os.path.join(d, f)) not in used:
            bad.append('%s: rendered but not used' % os.path.relpath(os.path.join(d, f), root))
if bad:
    print('FAIL: ' + '\nFAIL: '.join(bad), file=sys.stderr)
    sys.exit(1)
PY

# The self test of the built program: the English module and the help of
# the first page, from the build.
"$BIN/NorvexAdmin" --help | grep -q -- '--selftest' || fail "--selftest is not documented in --help"
NORVEX_HOME="$T/home" "$BIN/NorvexAdmin" --selftest "$T/report" || fail "self test: $(cat "$T/report" 2>/dev/null)"
grep -qx "language module: $(realpath "$BIN/NorvexAdmin.ENU")" "$T/report" || fail "module: $(cat "$T/report")"
grep -q "^help: $(realpath "$HELP")/en/.*\.html\?$" "$T/report" || fail "help: $(cat "$T/report")"
[ ! -e "$T/home/NorvexAdmin.xml" ] || fail "the self test wrote settings"
# A program without its files says so and fails.
mkdir "$T/alone" && cp "$BIN/NorvexAdmin" "$T/alone/"
if NORVEX_HOME="$T/alone" "$T/alone/NorvexAdmin" --selftest "$T/report2" 2> "$T/err"; then fail "self test passed without module and help"; fi
grep -q "English module" "$T/err" || fail "no message: $(cat "$T/err")"
grep -q "^result: failed" "$T/report2" || fail "report: $(cat "$T/report2")"
echo OK
