#!/usr/bin/env python3
"""Writes the small archives that archive_reader_test.cc reads, into DIR.

    archive_fixtures.py DIR

Each shows one case of the member rule or one way an archive can't be
read.  They are made here rather than kept in the tree: a few are large
when unpacked (a DIZ of 1 GiB of blanks) or hold tens of thousands of
members.  The same files serve the Linux build and the Windows one under
Wine.
"""
import bz2
import gzip
import io
import lzma
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile
import zlib


def zip_bytes(members, comment=b"", method=zipfile.ZIP_DEFLATED):
    """A ZIP of (name, bytes) pairs; a name ending in / is a folder."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, data in members:
            z.writestr(name, data)
        z.comment = comment
    return out.getvalue()


def patch_member(archive, name, method=None, flag_bits=0, new_name=None):
    """Sets the method of member `name`, ORs bits into its flags, or gives
    it another name of the same length, in its local header and in the
    central directory, as an old archiver (or a forger) left it."""
    data = bytearray(archive)
    encoded = name.encode()
    for signature, flags_at, method_at, name_length_at, name_at in (
            (b"PK\x03\x04", 6, 8, 26, 30), (b"PK\x01\x02", 8, 10, 28, 46)):
        at = data.find(signature)
        while at >= 0:
            length = struct.unpack_from("<H", data, at + name_length_at)[0]
            if bytes(data[at + name_at:at + name_at + length]) == encoded:
                if method is not None:
                    struct.pack_into("<H", data, at + method_at, method)
                flags = struct.unpack_from("<H", data, at + flags_at)[0]
                struct.pack_into("<H", data, at + flags_at, flags | flag_bits)
                if new_name is not None:
                    data[at + name_at:at + name_at + length] = new_name
            at = data.find(signature, at + 4)
    return bytes(data)


def crc16_arc(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def lha_bytes(members, level=0):
    """An LHA archive: (name bytes, data, method) with method b"-lh0-"
    (stored) or another whose data is never unpacked, in headers of
    `level` 0 (LHarc), 1 (LHA for MS-DOS) or 2 (LHA's -h2)."""
    out = bytearray()
    for name, data, method in members:
        out += (lha_header_0, lha_header_1, lha_header_2)[level](name, data, method) + data
    return bytes(out + b"\x00")


def lha_header_0(name, data, method):
    """Its size and checksum, then the fields, the name and the data's CRC."""
    body = method + struct.pack("<IIIBBB", len(data), len(data), 0x5A4E6B21, 0x20, 0,
                                len(name)) + name + struct.pack("<H", crc16_arc(data))
    return bytes([len(body), sum(body) & 0xFF]) + body


def lha_extended(headers):
    """Extended headers of (type, bytes): each ends in the size of the next."""
    out = b""
    for i, (kind, data) in enumerate(headers):
        following = 3 + len(headers[i + 1][1]) if i + 1 < len(headers) else 0
        out += bytes([kind]) + data + struct.pack("<H", following)
    return out


def lha_header_1(name, data, method):
    """As level 0, then the system ('M', MS-DOS) and extended headers (here
    the file's DOS attributes), whose bytes the packed size counts."""
    extended = lha_extended([(0x40, struct.pack("<H", 0x20))])
    body = method + struct.pack("<IIIBBB", len(extended) + len(data), len(data), 0x5A4E6B21,
                                0x20, 1, len(name)) + name
    body += struct.pack("<H", crc16_arc(data)) + b"M" + struct.pack("<H", 3 + 2)
    return bytes([len(body), sum(body) & 0xFF]) + body + extended


def lha_header_2(name, data, method):
    """The whole header's size in two bytes, the fields with a Unix time,
    the system, then extended headers: the header's own CRC and the name.
    The size is kept off a multiple of 256, as LHA keeps it, so that its
    first byte is never the 0 that ends the archive."""
    def build(crc, pad):
        extended = lha_extended([(0x00, struct.pack("<H", crc)), (0x01, name)])
        base = method + struct.pack("<IIIBBHB", len(data), len(data), 0x2D0A1F00, 0x20, 2,
                                    crc16_arc(data), ord("M")) + struct.pack("<H", 3 + 2)
        size = 2 + len(base) + len(extended) + pad
        return struct.pack("<H", size) + base + extended + b"\0" * pad
    pad = 1 if len(build(0, 0)) % 256 == 0 else 0
    return build(crc16_arc(build(0, pad)), pad)


def tar_bytes(members, mode="w"):
    """A tar of TarInfo-making tuples: (name, bytes) for a file, or
    (name, type, target) for a link."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode=mode, format=tarfile.USTAR_FORMAT) as t:
        for member in members:
            info = tarfile.TarInfo(member[0])
            if len(member) == 3:
                info.type, info.linkname = member[1], member[2]
                t.addfile(info)
            else:
                info.size = len(member[1])
                t.addfile(info, io.BytesIO(member[1]))
    return out.getvalue()


def many_members(count):
    """`count` members, the DIZ the last of them."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        for i in range(count - 1):
            z.writestr("F%05d" % i, b"")
        z.writestr("FILE_ID.DIZ", b"The last of %d members\r\n" % count)
    return out.getvalue()


def bomb():
    """FILE_ID.DIZ of 1 GiB of blanks, deflated to about a megabyte."""
    size = 1 << 30
    squeeze = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = b" " * (1 << 20)
    packed = b"".join(squeeze.compress(chunk) for _ in range(size // len(chunk)))
    packed += squeeze.flush()
    crc = 0
    for _ in range(size // len(chunk)):
        crc = zlib.crc32(chunk, crc)
    name = b"FILE_ID.DIZ"
    local = struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, 0, 8, 0, 0, crc, len(packed),
                        size, len(name), 0) + name
    central = struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, 0, 8, 0, 0, crc,
                          len(packed), size, len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 1, 1, len(central),
                      len(local) + len(packed), 0)
    return local + packed + central + end


def big_tar_gz(before):
    """A tar.gz whose DIZ follows a member of `before` zero bytes: passing
    it over unpacks all of them."""
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=1, mtime=0) as g:
        with tarfile.open(fileobj=g, mode="w|", format=tarfile.USTAR_FORMAT) as t:
            info = tarfile.TarInfo("BIG.DAT")
            info.size = before
            t.addfile(info, ZeroReader(before))
            info = tarfile.TarInfo("FILE_ID.DIZ")
            text = b"After the big member\r\n"
            info.size = len(text)
            t.addfile(info, io.BytesIO(text))
    return out.getvalue()


class ZeroReader:
    def __init__(self, size):
        self.left = size

    def read(self, n=-1):
        n = self.left if n < 0 else min(n, self.left)
        self.left -= n
        return b"\0" * n


def ar_bytes(members):
    out = b"!<arch>\n"
    for name, data in members:
        out += b"%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (name + b"/", 0, 0, 0, b"644", len(data))
        out += data + (b"\n" if len(data) % 2 else b"")
    return out


def cpio_bytes(members):
    out = b""
    for i, (name, data) in enumerate(members + [(b"TRAILER!!!", b"")]):
        header = b"070701" + b"".join(b"%08X" % v for v in (
            i + 1, 0o100644, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name) + 1, 0))
        out += header + name + b"\0"
        out += b"\0" * (-len(out) % 4) + data
        out += b"\0" * (-len(out) % 4)
    return out


def bsdtar_bytes(options, members):
    """An archive that bsdtar (libarchive-tools) writes: 7z, or tar under
    compress, which Python's own modules don't write."""
    bsdtar = shutil.which("bsdtar")
    if not bsdtar:
        sys.exit("archive_fixtures.py: bsdtar is missing (Debian's libarchive-tools)")
    with tempfile.TemporaryDirectory() as folder:
        for name, data in members:
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        names = [name for name, _ in members]
        made = os.path.join(folder, "made")
        subprocess.run([bsdtar, "-cf", made] + options + ["-C", folder] + names, check=True)
        with open(made, "rb") as f:
            return f.read()


def fixtures():
    diz = b"Root FILE_ID.DIZ\r\n"
    other = [("README.TXT", b"read me\r\n"), ("PROGRAM.EXE", b"MZ" + b"\0" * 200)]
    yield "diz-root.zip", zip_bytes(other + [("FILE_ID.DIZ", diz)])
    yield "diz-case.zip", zip_bytes([("file_Id.dIz", b"any case\n")] + other)
    yield "sdi-alone.zip", zip_bytes(other + [("DESC.SDI", b"DESC.SDI alone\r\n")])
    yield "sdi-and-diz.zip", zip_bytes([("DESC.SDI", b"the SDI\r\n")] + other + [("FILE_ID.DIZ", diz)])
    yield "sdi-folder-and-root.zip", zip_bytes([("DOCS/DESC.SDI", b"SDI in DOCS\r\n"),
                                                ("desc.sdi", b"SDI at the root\r\n")])
    yield "diz-folders.zip", zip_bytes([
        ("DOCS/DEEP/FILE_ID.DIZ", b"two folders down\r\n"),
        ("DOCS\\FILE_ID.DIZ", b"one folder down, first\r\n"),
        ("OTHER/FILE_ID.DIZ", b"one folder down, second\r\n"),
        ("DESC.SDI", b"the SDI at the root\r\n")])
    yield "diz-folder-then-root.zip", zip_bytes([("DOCS/FILE_ID.DIZ", b"in DOCS\r\n")] + other +
                                                [("./FILE_ID.DIZ", b"at the root, later\r\n")])
    decoys = zip_bytes([("VENDINFO.DIZ", b"vendor\r\n"), ("WALL.DIZ", b"wall\r\n"),
                        ("FILE_ID.DIZ/", b""), ("FILE_ID.DIZ/README", b"in a folder\r\n"),
                        ("FILE_ID.DIZX", b"close\r\n"), ("?", b"nameless\r\n")],
                       comment=b"FILE_ID.DIZ: the comment is no description")
    yield "decoys.zip", patch_member(decoys, "?", new_name=b"\0")
    yield "links.tar", tar_bytes([("REAL.TXT", b"the link's target\r\n"),
                                  ("FILE_ID.DIZ", tarfile.SYMTYPE, "REAL.TXT"),
                                  ("DOCS/FILE_ID.DIZ", tarfile.LNKTYPE, "REAL.TXT"),
                                  ("DESC.SDI", b"the only regular description\r\n")])
    yield "empty-diz.zip", zip_bytes(other + [("FILE_ID.DIZ", b"")])
    yield "bomb.zip", bomb()
    whole = zip_bytes([("FILE_ID.DIZ", diz), ("DATA.BIN", os.urandom(20000))], method=zipfile.ZIP_STORED)
    yield "cut-after-diz.zip", whole[:len(whole) // 2]
    whole = zip_bytes([("DATA.BIN", os.urandom(20000)), ("FILE_ID.DIZ", diz)], method=zipfile.ZIP_STORED)
    yield "cut-before-diz.zip", whole[:len(whole) // 2]
    whole = tar_bytes([("DATA.BIN", os.urandom(20000)), ("FILE_ID.DIZ", diz)], mode="w:gz")
    yield "cut.tar.gz", whole[:len(whole) // 2]
    plain = zip_bytes([("FILE_ID.DIZ", diz)] + other)
    yield "password.zip", patch_member(plain, "FILE_ID.DIZ", flag_bits=1)
    for method, name in ((1, "shrunk"), (3, "reduced"), (6, "imploded")):
        yield "diz-%s.zip" % name, patch_member(plain, "FILE_ID.DIZ", method=method)
    yield "sdi-shrunk.zip", patch_member(zip_bytes([("DESC.SDI", diz)]), "DESC.SDI", method=1)
    yield "shrunk-decoy.zip", patch_member(plain, "README.TXT", method=1)
    # The DIZ's data cut short: the reader warns, with no data, for ever.
    yield "cut-member.lzh", lha_bytes([(b"FILE_ID.DIZ", b"cut short\r\n" * 4, b"-lh0-")])[:60]
    yield "diz-lh1.lzh", lha_bytes([(b"FILE_ID.DIZ", b"\x12\x34" * 20, b"-lh1-")])
    yield "stored.lzh", lha_bytes([(b"READ.ME", b"read me\r\n", b"-lh0-"),
                                   (b"FILE_ID.DIZ", b"LHA stored\r\n", b"-lh0-")])
    yield "high-names.lzh", lha_bytes([(b"Caf\xe9.TXT", b"Amiga name\n", b"-lh0-"),
                                       (b"\x8e\x99\x9a.DOC", b"CP437 name\n", b"-lh0-"),
                                       (b"File_Id.Diz", b"past the high names\n", b"-lh0-")])
    yield "really-lha.zip", lha_bytes([(b"FILE_ID.DIZ", b"an LHA named .ZIP\r\n", b"-lh0-")])
    yield "self-extracting.exe", b"MZ" + b"\x90" * 4094 + zip_bytes([("FILE_ID.DIZ", b"self-extracting\r\n")])
    yield "diz.tar.gz", tar_bytes([("README", b"x"), ("FILE_ID.DIZ", b"from tar.gz\n")], mode="w:gz")
    yield "diz.tar.bz2", tar_bytes([("README", b"x"), ("FILE_ID.DIZ", b"from tar.bz2\n")], mode="w:bz2")
    yield "diz.tar.xz", tar_bytes([("README", b"x"), ("FILE_ID.DIZ", b"from tar.xz\n")], mode="w:xz")
    yield "diz.tar.Z", bsdtar_bytes(["--format", "ustar", "-Z"],
                                    [("README", b"x"), ("FILE_ID.DIZ", b"from tar.Z\n")])
    yield "diz.7z", bsdtar_bytes(["--format", "7zip"], [("README", b"x" * 3000),
                                                        ("DOCS/FILE_ID.DIZ", b"from 7z\r\n")])
    yield "big-before-diz.tar.gz", big_tar_gz(65 << 20)
    yield "small-before-diz.tar.gz", big_tar_gz(1 << 20)
    yield "many-60000.zip", many_members(60000)
    yield "many-65536.zip", many_members(65536)
    yield "many-65537.zip", many_members(65537)
    yield "many-70000.zip", many_members(70000)
    # Formats that are not a description's archive, and no archive at all.
    yield "members.a", ar_bytes([(b"FILE_ID.DIZ", diz)])
    yield "members.cpio", cpio_bytes([(b"FILE_ID.DIZ", diz)])
    yield "text.gz", gzip.compress(b"FILE_ID.DIZ\r\njust text, compressed\r\n", mtime=0)
    yield "text.bz2", bz2.compress(b"just text\r\n")
    yield "text.xz", lzma.compress(b"just text\r\n")
    yield "plain.txt", b"FILE_ID.DIZ is not an archive\r\n"
    yield "empty.bin", b""
    # A local header whose name runs past the end of the file.
    yield "bad-zip.zip", struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, 0, 8, 0, 0, 0, 1000, 1000,
                                     0xFFFF, 0) + b"FILE_ID.DIZ"
    # Formats with no reader, by their first bytes.
    yield "sig.arj", b"\x60\xea\x2b\x00" + b"\0" * 60
    yield "sig.arc", b"\x1a\x08FILE_ID.DIZ\0" + b"\0" * 40
    yield "sig.pak", b"\x1a\x0aFILE_ID.DIZ\0" + b"\0" * 40
    yield "sig.zoo", b"ZOO 2.10 Archive.\x1a\0\0\xdc\xa7\xc4\xfd" + b"\0" * 40
    yield "sig.lzx", b"LZX\x00" + b"\0" * 40


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in fixtures():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
