"""nvxtool verify --remote against a release uploaded by NorvexAdmin -s -u
into a folder, read back from that folder, over HTTP and over FTP (real
servers on 127.0.0.1): a complete release passes everywhere; a missing,
cut or damaged file, a missing control file and a control file naming a
file outside its folder are each reported with exit status 1, damage that
keeps the size only with --deep."""
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

BIN = os.environ["NORVEX_BIN_DIR"]
SRC = os.environ["NORVEX_SOURCE_DIR"]


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def start_http(root):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=root))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d" % server.server_address[1]


def start_ftp(root):
    auth = DummyAuthorizer()
    auth.add_user("reader", "secret-pw", root, perm="elr")
    handler = type("Handler", (FTPHandler,), {"authorizer": auth})
    server = FTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
    return server, server.address[1]


def main():
    t = tempfile.mkdtemp()
    servers = []
    try:
        shutil.copytree(os.path.join(SRC, "examples", "demo"), os.path.join(t, "demo"))
        home = os.path.join(t, "home")
        os.mkdir(home)
        for f in ("NorvexAdmin.xml", "Vendor.xml"):
            shutil.copy(os.path.join(SRC, "examples", "home", f), home)
        updates = os.path.join(home, "Updates")
        project = os.path.join(t, "demo", "Demo.nvs")
        env = dict(os.environ, NORVEX_HOME=home)
        r = subprocess.run([os.path.join(BIN, "NorvexAdmin"), "-p", os.path.join(t, "demo", "Demo.xml"), "-s", "-u"],
                           capture_output=True, text=True, env=env)
        if r.returncode != 0:
            fail("release and upload: " + r.stdout + r.stderr)

        http_server, http_url = start_http(updates)
        ftp_server, ftp_port = start_ftp(updates)
        servers += [http_server.shutdown, ftp_server.close_all]
        # The FTP login comes from the settings, as an upload's does.
        settings = os.path.join(home, "NorvexAdmin.xml")
        text = open(settings, encoding="utf-8").read()
        text = text.replace("<FtpUsername></FtpUsername>", "<FtpUsername>reader</FtpUsername>")
        text = text.replace("<FtpPassword></FtpPassword>", "<FtpPassword>secret-pw</FtpPassword>")
        open(settings, "w", encoding="utf-8").write(text)
        addresses = {"folder": updates, "http": http_url, "ftp": "ftp://127.0.0.1:%d/" % ftp_port}

        def verify(address, *args):
            return subprocess.run([os.path.join(BIN, "nvxtool"), "verify", "--remote", address, *args],
                                  capture_output=True, text=True, env=env, timeout=120)

        for kind, address in addresses.items():
            for deep in ([], ["--deep"]):
                r = verify(address, *deep, project)
                if r.returncode != 0 or "OK: 2 control file(s), 2 program(s), 8 server file(s)" not in r.stdout:
                    fail("%s %s complete release: %d %r %r" % (kind, deep, r.returncode, r.stdout, r.stderr))
            # One program's folder, its control file by name.
            r = verify(address.rstrip("/") + "/NorvexDemo_Tools", "NorvexDemo_Tools.nvs")
            if r.returncode != 0 or "1 program(s), 2 server file(s)" not in r.stdout:
                fail("%s control file by name: %d %r %r" % (kind, r.returncode, r.stdout, r.stderr))

        demo = os.path.join(updates, "NorvexDemo")
        # (file, damage, expected line, seen without --deep)
        cases = [
            ("DemoCore.dl_", "delete", "DemoCore.dl_: server file missing", True),
            ("readme.tx_", "cut", "readme.tx_: CompressedSize is", True),
            ("DemoApp.ex_", "flip", "DemoApp.ex_: CompressedChecksum is", False),
            ("DemoApp.ex_", "flip", "DemoApp.ex_: server file does not decode as cmBZip2", False),
            ("lizenz.rt_", "delete", "dialog lizenz.rt_: server file missing", True),
            ("NorvexDemo.nvs", "delete", "NorvexDemo: control file missing", True),
        ]
        for name, how, expected, shallow in cases:
            path = os.path.join(demo, name)
            keep = open(path, "rb").read()
            if how == "delete":
                os.remove(path)
            elif how == "cut":
                open(path, "wb").write(keep[:-3])
            else:
                data = bytearray(keep)
                data[len(data) // 2] ^= 0x55
                open(path, "wb").write(bytes(data))
            for kind, address in addresses.items():
                for deep in ([], ["--deep"]):
                    r = verify(address, *deep, project)
                    if deep or shallow:
                        if r.returncode != 1 or expected not in r.stdout:
                            fail("%s %s %s/%s: %d %r %r" % (kind, deep, name, how, r.returncode, r.stdout, r.stderr))
                    elif r.returncode != 0:
                        fail("%s %s/%s seen without --deep: %r" % (kind, name, how, r.stdout))
            open(path, "wb").write(keep)

        # A control file whose file names leave its folder: reported, never
        # looked up. The project no longer matches it either.
        tools = os.path.join(updates, "NorvexDemo_Tools")
        control = os.path.join(tools, "NorvexDemo_Tools.nvs")
        keep = open(control, "rb").read()
        dump = subprocess.run([os.path.join(BIN, "nvxtool"), "dump", control], capture_output=True).stdout
        at = dump.index(b"<Source>", dump.index(b"<LocalSource>payload&#x2F;tools&#x2F;Konverter"))
        end = dump.index(b"</Source>", at)
        dump = dump[:at] + b"<Source>..&#x2F;&#x2E;&#x2E;" + dump[end:]
        open(os.path.join(t, "hostile.xml"), "wb").write(dump)
        r = subprocess.run([os.path.join(BIN, "nvxtool"), "convert", os.path.join(t, "hostile.xml"), control],
                           capture_output=True, text=True)
        if r.returncode != 0:
            fail("convert: " + r.stderr)
        for kind, address in addresses.items():
            r = verify(address.rstrip("/") + "/NorvexDemo_Tools", "--deep", "NorvexDemo_Tools.nvs")
            if r.returncode != 1 or "not a plain file name" not in r.stdout:
                fail("%s hostile name: %d %r" % (kind, r.returncode, r.stdout))
            r = verify(address, project)
            if r.returncode != 1 or "control file is not this project's release" not in r.stdout:
                fail("%s other control file: %d %r" % (kind, r.returncode, r.stdout))
        open(control, "wb").write(keep)

        # Nothing published there; a wrong login; no address.
        r = verify(http_url + "/nothing", project)
        if r.returncode != 1 or "control file missing" not in r.stdout:
            fail("empty address: %d %r" % (r.returncode, r.stdout))
        r = verify("ftp://somebody@127.0.0.1:%d/" % ftp_port, project)
        if r.returncode != 1 or "Login fehlgeschlagen" not in r.stderr:
            fail("wrong login: %d %r %r" % (r.returncode, r.stdout, r.stderr))
        r = subprocess.run([os.path.join(BIN, "nvxtool"), "verify", "--remote"], capture_output=True, env=env)
        if r.returncode != 2:
            fail("usage: %d" % r.returncode)
    finally:
        for stop in servers:
            stop()
        shutil.rmtree(t, ignore_errors=True)
    print("OK")


main()
