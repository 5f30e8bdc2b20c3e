#!/usr/bin/env python3
"""Writes a small Windows PE image that carries a version resource.

The example ships Windows programs as vendors do; release creation reads
the file version (VS_FIXEDFILEINFO) of .exe and .dll files into the
project. The image has headers and one ".rsrc" section only: it is never
run, only measured and compressed.

    python3 make_pe.py OUT VERSION [--dll] [--pe32plus]
    python3 make_pe.py demo/payload/DemoApp.exe 2.1.0.17
"""
import argparse
import struct


def utf16z(text):
    return (text + "\0").encode("utf-16-le")


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def block(key, value=b"", value_len=None, text=False, children=b""):
    """One VS_VERSIONINFO-style node: wLength, wValueLength, wType, szKey, value, children."""
    head_len = 6 + len(utf16z(key))
    body = pad4(b"\0" * 6 + utf16z(key))[head_len:]  # padding after the key
    node = utf16z(key) + body + pad4(value) + children
    if value_len is None:
        value_len = len(value) // 2 if text else len(value)
    length = 6 + len(node)
    return pad4(struct.pack("<HHH", length, value_len, 1 if text else 0) + node)


def version_resource(version, dll):
    ms = (version[0] << 16) | version[1]
    ls = (version[2] << 16) | version[3]
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x40004,
                        2 if dll else 1, 0, 0, 0)
    dotted = ".".join(str(v) for v in version)
    strings = b"".join(
        block(k, utf16z(v), text=True)
        for k, v in [("CompanyName", "Beispiel Software GmbH"),
                     ("FileDescription", "NorvexDemo"),
                     ("FileVersion", dotted),
                     ("ProductName", "NorvexDemo"),
                     ("ProductVersion", dotted)])
    table = block("040704b0", text=True, value=b"", value_len=0, children=strings)
    sfi = block("StringFileInfo", text=True, value=b"", value_len=0, children=table)
    var = block("Translation", struct.pack("<HH", 0x0407, 0x04B0))
    vfi = block("VarFileInfo", text=True, value=b"", value_len=0, children=var)
    return block("VS_VERSION_INFO", fixed, children=sfi + vfi)


def resource_section(payload, rva):
    # type (16 = RT_VERSION) -> name (1) -> language (0x0407) -> data entry
    root = struct.pack("<IIHHHH", 0, 0, 4, 0, 0, 1) + struct.pack("<II", 16, 0x80000000 | 24)
    name = struct.pack("<IIHHHH", 0, 0, 4, 0, 0, 1) + struct.pack("<II", 1, 0x80000000 | 48)
    lang = struct.pack("<IIHHHH", 0, 0, 4, 0, 0, 1) + struct.pack("<II", 0x0407, 72)
    data_at = 88
    entry = struct.pack("<IIII", rva + data_at, len(payload), 1252, 0)
    return root + name + lang + entry + payload


def pe_image(version, dll, pe32plus):
    file_align, sect_align, rva = 0x200, 0x1000, 0x1000
    rsrc = resource_section(version_resource(version, dll), rva)
    raw_size = (len(rsrc) + file_align - 1) // file_align * file_align
    opt_size = 240 if pe32plus else 224
    dos = bytearray(0x80)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 0x80)
    chars = 0x0102 | (0x2000 if dll else 0)
    coff = struct.pack("<HHIIIHH", 0x8664 if pe32plus else 0x14C, 1, 0, 0, 0, opt_size, chars)
    image_size = rva + (len(rsrc) + sect_align - 1) // sect_align * sect_align
    if pe32plus:
        opt = struct.pack("<HBBIIIII", 0x20B, 14, 0, 0, 0, 0, 0, 0)
        opt += struct.pack("<QIIHHHHHHIIIIHHQQQQII", 0x140000000, sect_align, file_align, 6, 0, 0, 0, 6, 0,
                           0, image_size, 0x200, 0, 2, 0x8160, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    else:
        opt = struct.pack("<HBBIIIIII", 0x10B, 14, 0, 0, 0, 0, 0, 0, 0)
        opt += struct.pack("<IIIHHHHHHIIIIHHIIIIII", 0x400000, sect_align, file_align, 6, 0, 0, 0, 6, 0,
                           0, image_size, 0x200, 0, 2, 0x8140, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    dirs = [(0, 0)] * 16
    dirs[2] = (rva, len(rsrc))
    opt += b"".join(struct.pack("<II", a, s) for a, s in dirs)
    assert len(opt) == opt_size
    section = struct.pack("<8sIIIIIIHHI", b".rsrc", len(rsrc), rva, raw_size, file_align, 0, 0, 0, 0,
                          0x40000040)
    headers = bytes(dos) + b"PE\0\0" + coff + opt + section
    headers += b"\0" * (file_align - len(headers))
    return headers + rsrc + b"\0" * (raw_size - len(rsrc))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("version", help="MAJOR.MINOR.RELEASE.BUILD")
    p.add_argument("--dll", action="store_true")
    p.add_argument("--pe32plus", action="store_true")
    a = p.parse_args()
    version = [int(x) for x in a.version.split(".")]
    if len(version) != 4 or not all(0 <= v <= 0xFFFF for v in version):
        p.error("VERSION must be four numbers 0..65535")
    with open(a.out, "wb") as f:
        f.write(pe_image(version, a.dll, a.pe32plus))


if __name__ == "__main__":
    main()
