"""nvxtool vendorfile: the written file is deciphered here, independently of
the program, with a key pair made by this test (the reading the update
client does), and must give the vendor document with empty file lists."""
import base64
import os
import random
import subprocess
import sys
import tempfile
import zlib

BIN = os.environ["NORVEX_BIN_DIR"]
FIX = os.path.join(os.environ["NORVEX_TEST_DATA"], "persistence", "small_project.xml")
NVX = os.path.join(BIN, "nvxtool")


def fail(msg):
    print("FAIL:", msg, file=sys.stderr)
    sys.exit(1)


def is_prime(n):
    if n < 2:
        return False
    for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for a in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def make_key(bits, rng):
    while True:
        q = rng.getrandbits(bits - 1) | (1 << (bits - 2)) | 1
        p = 2 * q + 1
        if is_prime(q) and is_prime(p):
            break
    g = 2
    while pow(g, 2, p) == 1 or pow(g, q, p) == 1:
        g += 1
    x = rng.randrange(2, p - 1)
    return p, g, x, pow(g, x, p)


def b64(n):
    return base64.b64encode(n.to_bytes((n.bit_length() + 7) // 8, "big")).decode()


def decipher(armour, p, x):
    lines = armour.split(b"\r\n")
    if lines[0] != b"--- begin ---" or lines[-2] != b"--- end ---" or lines[-1] != b"":
        fail("armour markers or line ends")
    body = lines[1:-2]
    if any(len(l) != 80 for l in body[:-1]) or not body or len(body[-1]) > 80:
        fail("armour lines are not 80 characters")
    data = base64.b64decode(b"".join(body))
    n = p.bit_length()
    bits = "".join(f"{c:08b}" for c in data)
    bits = "0" * ((-len(bits)) % (2 * n)) + bits
    plain = ""
    for i in range(0, len(bits), 2 * n):
        c2, c1 = int(bits[i:i + n], 2), int(bits[i + n:i + 2 * n], 2)
        m = c2 * pow(pow(c1, x, p), -1, p) % p
        plain += f"{m:0{n - 1}b}"
    plain = plain.lstrip("0")
    if not plain.startswith("111"):
        fail("marker bits missing")
    plain = plain[3:]
    if len(plain) % 8:
        fail("message bits are not whole bytes")
    return zlib.decompress(bytes(int(plain[i:i + 8], 2) for i in range(0, len(plain), 8)))


def run(*args):
    return subprocess.run([NVX, *args], capture_output=True)


rng = random.Random(20051224)
p, g, x, y = make_key(60, rng)
key = f"{b64(y)}-{b64(p)}-{b64(g)}"

with tempfile.TemporaryDirectory() as t:
    # From a project: the first vendor, its programs, no file lists.
    out = os.path.join(t, "project.vnd")
    r = run("vendorfile", "--key", key, FIX, out)
    if r.returncode != 0:
        fail(f"project input: {r.stderr.decode()}")
    doc = decipher(open(out, "rb").read(), p, x)
    if not doc.startswith(b"<?xml") or b"\r\n<Vendor>\r\n" not in doc:
        fail("not a vendor document with root Vendor")
    if b"M&#xFC;ller &#x26; S&#xF6;hne GmbH" not in doc or b"<Name>Tool</Name>" not in doc:
        fail("vendor or program missing")
    if b"&#x7B;app&#x7D;&#x5C;tool&#x2E;exe" in doc or b"      <Files>\r\n      </Files>" not in doc:
        fail("file list was not emptied")

    # From a compressed project the same document.
    nvs = os.path.join(t, "p.nvs")
    if run("convert", FIX, nvs).returncode != 0:
        fail("convert")
    out2 = os.path.join(t, "packed.vnd")
    if run("vendorfile", f"--key={key}", nvs, out2).returncode != 0:
        fail("compressed project input")
    if decipher(open(out2, "rb").read(), p, x) != doc:
        fail("compressed project gives another document")

    # From a vendor profile "Vendor.xml".
    info = os.path.join(t, "Vendor.xml")
    with open(info, "wb") as f:
        f.write(b'<?xml version="1.0" standalone="yes" ?>\r\n<VendorInfo>\r\n  <Name>Beispiel AG</Name>\r\n'
                b"  <UniqueId>&#x7B;1&#x7D;</UniqueId>\r\n</VendorInfo>\r\n")
    out3 = os.path.join(t, "info.vnd")
    if run("vendorfile", "--key", key, info, out3).returncode != 0:
        fail("Vendor.xml input")
    doc3 = decipher(open(out3, "rb").read(), p, x)
    if b"<Name>Beispiel AG</Name>" not in doc3 or b"<Vendor>" not in doc3:
        fail("profile document")

    # The built-in key writes an armoured file.
    out4 = os.path.join(t, "default.vnd")
    if run("vendorfile", FIX, out4).returncode != 0:
        fail("default key")
    if not open(out4, "rb").read().startswith(b"--- begin ---\r\n"):
        fail("default key armour")

    # Failures: exit 1, nothing written.
    bad = os.path.join(t, "bad.nvs")
    with open(bad, "wb") as f:
        f.write(b"not a project at all")
    for args in (["vendorfile", bad, os.path.join(t, "x.vnd")],
                 ["vendorfile", "--key", "AQID", FIX, os.path.join(t, "x.vnd")],
                 ["vendorfile", os.path.join(t, "missing.xml"), os.path.join(t, "x.vnd")]):
        r = run(*args)
        if r.returncode != 1 or os.path.exists(os.path.join(t, "x.vnd")):
            fail(f"{args[1:]} exit {r.returncode}")
    if run("vendorfile", FIX).returncode != 2:
        fail("usage error")

print("nvxtool vendorfile: ok")
