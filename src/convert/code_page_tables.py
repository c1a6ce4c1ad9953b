#!/usr/bin/env python3
"""Writes the C++ tables that turn the characters 128 to 255 of each DOS and
Windows code page that /u knows into UTF-8, from Python's own codecs.

Usage: code_page_tables.py OUTPUT.cc

Each character takes three bytes: its UTF-8 (two or three bytes, the
length read from the first), padded with zeros.  A byte that the code page
leaves undefined becomes U+FFFD, the replacement character.
"""
import sys

PAGES = (437, 850, 852, 866, 1251, 1252)


def utf8_of(page, byte):
    try:
        text = bytes([byte]).decode("cp%d" % page)
    except UnicodeDecodeError:
        text = "\ufffd"
    encoded = text.encode("utf-8")
    if len(text) != 1 or not 2 <= len(encoded) <= 3:
        raise SystemExit("cp%d byte %d: %r does not fit" % (page, byte, text))
    return encoded.ljust(3, b"\0")


def main():
    lines = [
        "// Written by src/convert/code_page_tables.py from Python's codecs.",
        '#include "convert/code_page.h"',
        "",
        "extern const int16_t kCodePageNumbers[kCodePageCount] = {%s};"
        % ", ".join(str(p) for p in PAGES),
        "extern const unsigned char kCodePageUtf8[kCodePageCount][128][3] = {",
    ]
    for page in PAGES:
        lines.append("  {  // cp%d" % page)
        for byte in range(128, 256):
            lines.append("    {%s}," % ", ".join("0x%02x" % b for b in utf8_of(page, byte)))
        lines.append("  },")
    lines.append("};")
    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
