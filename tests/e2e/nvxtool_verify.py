"""nvxtool verify against a release made by NorvexAdmin -s: a good release
passes; zlib and plain server files are decoded too; every kind of damage
gives its own line and exit status 1."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

BIN = os.environ["NORVEX_BIN_DIR"]
SRC = os.environ["NORVEX_SOURCE_DIR"]


def run(*args, env=None):
    return subprocess.run(list(args), capture_output=True, text=True, env=env)


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def signed_crc(data):
    c = zlib.crc32(data)
    return str(c - (1 << 32) if c >= 1 << 31 else c)


def main():
    t = tempfile.mkdtemp()
    try:
        shutil.copytree(os.path.join(SRC, "examples", "demo"), os.path.join(t, "demo"))
        home = os.path.join(t, "home")
        os.mkdir(home)
        for f in ("NorvexAdmin.xml", "Vendor.xml"):
            shutil.copy(os.path.join(SRC, "examples", "home", f), home)
        env = dict(os.environ, NORVEX_HOME=home)
        project = os.path.join(t, "demo", "Demo.nvs")
        out = os.path.join(home, "Output")
        r = run(os.path.join(BIN, "NorvexAdmin"), "-p", os.path.join(t, "demo", "Demo.xml"), "-s", env=env)
        if r.returncode != 0:
            fail("release: " + r.stderr)

        verify = lambda *a: run(os.path.join(BIN, "nvxtool"), "verify", *a, env=env)
        r = verify(project)
        if r.returncode != 0 or not r.stdout.startswith("OK: 2 program(s), 7 server file(s)"):
            fail("good release: %d %s %s" % (r.returncode, r.stdout, r.stderr))

        # Store one file as zlib and one as plain copy, as older releases may
        # have; the outline and both control files say so.
        demo = os.path.join(out, "NorvexDemo")
        payload = os.path.join(t, "demo", "payload")
        dump = subprocess.run([os.path.join(BIN, "nvxtool"), "dump", project], capture_output=True).stdout

        def restate(doc, local_name, method, server_bytes, server_name):
            open(os.path.join(demo, server_name), "wb").write(server_bytes)
            # FileOutline precedes Location within a file's item
            at = doc.index(b"<LocalSource>payload&#x2F;" + local_name + b"</LocalSource>")
            start = doc.rfind(b"<FileOutline>", 0, at)
            end = doc.index(b"</FileOutline>", start)
            block = doc[start:end]
            block = re.sub(rb"<CompressionMethod>\w+</", b"<CompressionMethod>" + method + b"</", block)
            block = re.sub(rb"<CompressedSize>-?\d+</", b"<CompressedSize>%d</" % len(server_bytes), block)
            block = re.sub(rb"<CompressedChecksum>-?\d*</",
                           b"<CompressedChecksum>" + signed_crc(server_bytes).encode() + b"</", block)
            return doc[:start] + block + doc[end:]

        readme = open(os.path.join(payload, "readme.txt"), "rb").read()
        csv = open(os.path.join(payload, "data", "beispiel.csv"), "rb").read()
        dump = restate(dump, b"readme&#x2E;txt", b"cmDefault", zlib.compress(readme), "readme.tx_")
        dump = restate(dump, b"data&#x2F;beispiel&#x2E;csv", b"cmNone", csv, "beispiel.cs_")
        open(os.path.join(t, "edited.xml"), "wb").write(dump)
        r = run(os.path.join(BIN, "nvxtool"), "convert", os.path.join(t, "edited.xml"), project)
        if r.returncode != 0:
            fail("convert: " + r.stderr)
        for program in ("NorvexDemo", "NorvexDemo Tools"):
            shutil.copy(project, os.path.join(out, program, "Demo.nvs"))
        r = verify(project, out)
        if r.returncode != 0:
            fail("zlib and plain server files: " + r.stdout + r.stderr)

        # Damage, one kind at a time; each is named.
        cases = [
            ("DemoApp.ex_", "truncate", "does not decode as cmBZip2"),
            ("DemoCore.dl_", "delete", "server file missing"),
            ("readme.tx_", "garbage", "does not decode as cmDefault"),
            ("beispiel.cs_", "append", "CompressedSize is"),
            ("lizenz.rt_", "delete", "dialog lizenz.rtf: server file missing"),
        ]
        for name, how, expected in cases:
            path = os.path.join(demo, name)
            keep = open(path, "rb").read()
            if how == "truncate":
                open(path, "wb").write(keep[: len(keep) // 2])
            elif how == "delete":
                os.remove(path)
            elif how == "garbage":
                open(path, "wb").write(b"x" * len(keep))
            elif how == "append":
                open(path, "ab").write(b"!")
            r = verify(project, out)
            if r.returncode != 1 or expected not in r.stdout:
                fail("%s/%s: %d %r" % (name, how, r.returncode, r.stdout))
            open(path, "wb").write(keep)

        # A payload that decodes to other bytes than the outline says.
        path = os.path.join(demo, "handbuch.htm_")
        keep = open(path, "rb").read()
        other = subprocess.run(["bzip2", "-9c"], input=b"anderer Inhalt", capture_output=True).stdout
        open(path, "wb").write(other)
        r = verify(project, out)
        if r.returncode != 1 or "Checksum is" not in r.stdout or "CompressedChecksum is" not in r.stdout:
            fail("other content: %r" % r.stdout)
        open(path, "wb").write(keep)

        # A control file that is not the project.
        control = os.path.join(out, "NorvexDemo Tools", "Demo.nvs")
        shutil.copy(os.path.join(t, "demo", "Demo.xml"), control)
        r = verify(project, out)
        if r.returncode != 1 or "NorvexDemo Tools: control file" not in r.stdout:
            fail("control file: %r" % r.stdout)
        shutil.copy(project, control)
        if verify(project, out).returncode != 0:
            fail("restored release does not pass")

        r = verify()
        if r.returncode != 2:
            fail("usage: %d" % r.returncode)
        r = verify(os.path.join(t, "nothing.nvs"), out)
        if r.returncode != 1:
            fail("missing project: %d" % r.returncode)
    finally:
        shutil.rmtree(t, ignore_errors=True)
    print("OK")


main()
