"""Writes Maximus 2.0x AREA.DAT files for the test scripts.

Records are laid out as the area compiler lays them, and as the C++ tests'
writer (tests/area_dat_writer.h) lays them: the id "ADAT" at 0, the record
length at 4 (16 bits, little-endian), the area name at 8, the download path
at 398 and the file list at 638, each a NUL-terminated string.  Every other
byte holds something too, as in a real file: the message path and
description, the upload path, the access strings, and non-zero filler after
each terminator, so that a reader looking past a string's end, or at a field
it has no business with, shows it.

API (strings may be ``str``, taken as file-system bytes, or ``bytes``):

``Area(name, directory="", list="")``
    One file area.  ``directory`` is the download path (empty for a
    message-only area); ``list`` empty means FILES.BBS in the directory.

``record(area, length=RECORD_LENGTH, length_field=None) -> bytes``
    One record of ``length`` bytes; ``length_field`` is what offset 4 holds,
    the record length unless told otherwise.

``area_file(areas, length=RECORD_LENGTH) -> bytes``
    Whole records one after the other.

``write(path, areas, length=RECORD_LENGTH)``
    Writes ``area_file(areas, length)`` to ``path``.

``put_string(buffer, offset, text)``
    Writes ``text`` and its terminator into the bytearray at ``offset``, as far
    as the buffer goes: a string that reaches the end has no terminator.

Constants: ``RECORD_LENGTH`` (1120), ``NAME_OFFSET`` (8), ``DIRECTORY_OFFSET``
(398), ``LIST_OFFSET`` (638), ``ID`` (b"ADAT").
"""

import os
from typing import Iterable, NamedTuple, Optional, Union

Text = Union[str, bytes]

ID = b"ADAT"
RECORD_LENGTH = 1120
NAME_OFFSET = 8
DIRECTORY_OFFSET = 398
LIST_OFFSET = 638


class Area(NamedTuple):
    name: Text
    directory: Text = ""
    list: Text = ""


def _bytes(text: Text) -> bytes:
    return os.fsencode(text) if isinstance(text, str) else bytes(text)


def put_string(buffer: bytearray, offset: int, text: Text) -> None:
    data = _bytes(text) + b"\0"
    end = min(len(buffer), offset + len(data))
    if offset < end:
        buffer[offset:end] = data[: end - offset]


def record(area: Area, length: int = RECORD_LENGTH, length_field: Optional[int] = None) -> bytes:
    # No byte of the record is left zero but the terminators.
    buffer = bytearray((i * 37 + 11) % 255 + 1 for i in range(length))
    put_string(buffer, 0, ID)
    value = length if length_field is None else length_field
    if length > 5:
        buffer[4] = value & 0xFF
        buffer[5] = (value >> 8) & 0xFF
    name = _bytes(area.name)
    # The fields that the program must not read, filled as the compiler would.
    put_string(buffer, 50, b"C:\\MAX\\MSG\\" + name[:8] + b"\\")
    put_string(buffer, 170, name + b" announcements")
    put_string(buffer, 300, b"Normal/1C")
    put_string(buffer, 478, b"C:\\MAX\\FILE\\UPLOAD\\")
    put_string(buffer, 558, b"C:\\MAX\\FILE\\BARRICAD.BBS")
    put_string(buffer, 718, b"Files of " + name + b" (checked)")
    put_string(buffer, 798, b"Sysop")
    # The three fields the program reads.
    put_string(buffer, NAME_OFFSET, name)
    put_string(buffer, DIRECTORY_OFFSET, area.directory)
    put_string(buffer, LIST_OFFSET, area.list)
    return bytes(buffer)


def area_file(areas: Iterable[Area], length: int = RECORD_LENGTH) -> bytes:
    return b"".join(record(area, length) for area in areas)


def write(path: Text, areas: Iterable[Area], length: int = RECORD_LENGTH) -> None:
    with open(path, "wb") as out:
        out.write(area_file(areas, length))
