"""What NorvexAdmin -s prints: status lines and a summary in a log, one
updating progress line on a terminal, warnings and errors only with
--quiet."""
import os
import pty
import shutil
import subprocess
import sys
import tempfile

BIN = os.environ["NORVEX_BIN_DIR"]
SRC = os.environ["NORVEX_SOURCE_DIR"]


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def main():
    t = tempfile.mkdtemp()
    try:
        shutil.copytree(os.path.join(SRC, "examples", "demo"), os.path.join(t, "demo"))
        home = os.path.join(t, "home")
        os.mkdir(home)
        for f in ("NorvexAdmin.xml", "Vendor.xml"):
            shutil.copy(os.path.join(SRC, "examples", "home", f), home)
        env = dict(os.environ, NORVEX_HOME=home)
        admin = os.path.join(BIN, "NorvexAdmin")
        project = os.path.join(t, "demo", "Demo.xml")

        # In a log: the status lines as they come, then one summary line.
        r = subprocess.run([admin, "-p", project, "-s", "-u"], capture_output=True, text=True, env=env)
        if r.returncode != 0:
            fail("logged run: " + r.stderr)
        lines = r.stdout.strip().splitlines()
        if not any(l.startswith("Komprimiere ") for l in lines):
            fail("no status lines in the log:\n" + r.stdout)
        if not lines[-1].startswith("Zusammenfassung: 7 Datei(en) komprimiert") or "hochgeladen" not in lines[-1]:
            fail("summary line: " + lines[-1])
        if "\r" in r.stderr or "\x1b" in r.stdout + r.stderr:
            fail("terminal controls in a log")

        # --quiet: nothing but warnings and errors.
        r = subprocess.run([admin, "-p", project, "-s", "--quiet"], capture_output=True, text=True, env=env)
        if r.returncode != 0 or r.stdout != "":
            fail("quiet run printed: %d %r" % (r.returncode, r.stdout))

        # On a terminal: the progress line on stderr, no status lines.
        master, slave = pty.openpty()
        p = subprocess.Popen([admin, "-p", project, "-s", "-u"], stdout=subprocess.PIPE, stderr=slave, env=env)
        os.close(slave)
        shown = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        out = p.stdout.read().decode()
        if p.wait() != 0:
            fail("terminal run: " + shown.decode(errors="replace"))
        os.close(master)
        text = shown.decode(errors="replace")
        if "Erzeugen: " not in text or "\x1b[K" not in text or " Dateien, " not in text:
            fail("no progress line on the terminal: %r" % text)
        if "Hochladen: " not in text:
            fail("no progress line while uploading: %r" % text)
        if any(l.startswith("Komprimiere ") or l.startswith("Prüfsummenberechnung") for l in out.splitlines()):
            fail("status lines beside the progress line:\n" + out)
        if "Zusammenfassung: " not in out:
            fail("no summary after a terminal run:\n" + out)
    finally:
        shutil.rmtree(t, ignore_errors=True)
    print("OK")


if __name__ == "__main__":
    main()
