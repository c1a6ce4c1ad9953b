"""Writes Maximus 3 FAREA.DAT and FAREA.IDX files for the test scripts.

They are laid out as SILT and Maximus NG write them, and as the C++ tests'
writer (tests/farea_dat_writer.h) does: the dword 0x1a01953a, then for each
record a 64-byte header (words cbArea 64, num_override, cbHeap, division;
string offsets into the heap for acs, name, download path, upload path,
file list and description at 8 to 18; the dword cbPrior at 28; the word
attribs at 32), its override records, and a heap of NUL-terminated strings
that begins with a NUL.  The index holds a 24-byte entry for each record:
the name cut to 15 characters, a hash and the record's offset.

API (strings may be ``str``, taken as file-system bytes, or ``bytes``):

``Area(name, download="", list="", attributes=0, overrides=0)``
    One record.  ``attributes`` DIVISION_BEGIN or DIVISION_END makes it a
    division's record; TYPE_CD marks a CD-ROM area.

``farea_file(areas, big_endian=False, override_size=12) -> (dat, idx)``
    The file and its index, as bytes.

``write(dat_path, areas, idx_path=None, **layout)``
    Writes both (the index beside the file, with ".idx" for its extension,
    unless idx_path says otherwise; idx_path "" writes none).

``read(data) -> [Area, ...]``
    The records of a FAREA.DAT as SILT or NG wrote it, little-endian, with
    12-byte overrides, for scripts that rewrite real files.
"""

import os
import struct
from typing import Iterable, List, NamedTuple, Optional, Tuple, Union

Text = Union[str, bytes]

SIGNATURE = 0x1A01953A
DIVISION_BEGIN = 0x4000
DIVISION_END = 0x8000
TYPE_CD = 0x0007


class Area(NamedTuple):
    name: Text
    download: Text = ""
    list: Text = ""
    attributes: int = 0
    overrides: int = 0


def _bytes(text: Text) -> bytes:
    return os.fsencode(text) if isinstance(text, str) else bytes(text)


def record(area: Area, prior: int, big_endian: bool = False, override_size: int = 12) -> bytes:
    order = ">" if big_endian else "<"
    heap = bytearray(b"\0")

    def add(text: Text) -> int:
        data = _bytes(text)
        if not data:
            return 0  # the heap's leading NUL
        at = len(heap)
        heap.extend(data + b"\0")
        return at

    name = _bytes(area.name)
    download = _bytes(area.download)
    offsets = [add(b"Normal"), add(name), add(download),
               add(b"C:\\MAX\\FILE\\UPLOAD\\" if download else b""), add(area.list),
               add(b"Files of " + name if name else b"")]
    header = bytearray(64)
    struct.pack_into(order + "4H", header, 0, 64, area.overrides, len(heap), 0)
    struct.pack_into(order + "6H", header, 8, *offsets)
    struct.pack_into(order + "i", header, 28, prior)
    struct.pack_into(order + "H", header, 32, area.attributes)
    for i in range(36, 64):
        header[i] = 0x40 + i  # reserved: not read
    return bytes(header) + b"\x55" * (area.overrides * override_size) + bytes(heap)


def farea_file(areas: Iterable[Area], big_endian: bool = False,
               override_size: int = 12) -> Tuple[bytes, bytes]:
    areas = list(areas)
    order = ">" if big_endian else "<"
    offsets, at = [], 4
    for area in areas:
        offsets.append(at)
        at += len(record(area, 0, big_endian, override_size))
    dat = bytearray(struct.pack(order + "I", SIGNATURE))
    idx = bytearray()
    for k, area in enumerate(areas):
        prior = offsets[k] - offsets[k - 1] if k else -(offsets[-1] - offsets[0])
        dat += record(area, prior, big_endian, override_size)
        short = _bytes(area.name)[:15]
        idx += short.ljust(16, b"\0") + struct.pack(order + "II", len(short) * 7919, offsets[k])
    return bytes(dat), bytes(idx)


def index_path(dat_path: str) -> str:
    base, ext = os.path.splitext(dat_path)
    return base + (".IDX" if ext[1:2].isupper() else ".idx")


def write(dat_path: str, areas: Iterable[Area], idx_path: Optional[str] = None, **layout) -> None:
    dat, idx = farea_file(areas, **layout)
    with open(dat_path, "wb") as out:
        out.write(dat)
    if idx_path is None:
        idx_path = index_path(dat_path)
    if idx_path:
        with open(idx_path, "wb") as out:
            out.write(idx)


def read(data: bytes) -> List[Area]:
    areas, at = [], 4
    while at + 64 <= len(data):
        length, overrides, heap_size = struct.unpack_from("<3H", data, at)
        strings = struct.unpack_from("<6H", data, at + 8)
        attributes = struct.unpack_from("<H", data, at + 32)[0]
        heap_at = at + length + overrides * 12
        heap = data[heap_at:heap_at + heap_size]

        def string(offset):
            return heap[offset:heap.index(b"\0", offset)]
        areas.append(Area(string(strings[1]), string(strings[2]), string(strings[4]), attributes,
                          overrides))
        at = heap_at + heap_size
    return areas
