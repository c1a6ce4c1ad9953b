#!/usr/bin/env python3
"""Runs two builds of the program on the same fixture trees and compares them.

    tools/differential.py --reference build/blurbit --other build-win/blurbit.exe \\
        [--other-runner wine] [--realdata DIR]

Each case builds a tree afresh, runs the program in it one or more times and
records what it left: the standard output and exit status of each run, and
every file under the tree with its bytes, mode and DOS attributes (the
archive bit masked, since Wine adds it).  The reference build and the other
build must leave the same, the console's line ends aside: CR LF is read as
LF on both sides, whichever the build writes.

The parts, for another runner to reuse (an emulator, say):

``Layout``     where a case's trees lie, on the host and as the program
               sees them (the drive that holds the tree, and C:).
``cases(layout, realdata)``
               the fixtures as data: a list of ``Case`` (a name, the entries
               of its tree, and its runs: a directory and the arguments).
``Runner``     runs one case: ``run_case(case, layout) -> Outcome``; a
               subclass gives ``start(cwd, args) -> (status, stdout)``, or
               runs many cases in one session of its own and hands each
               case's ``Outcome`` to ``report``.
``build(case, layout)``, ``snapshot(layout)``
               a case's trees made afresh, and what is in them afterwards.
``Rules``      what a host cannot keep, and so is not compared: the case of
               names, the DOS attributes, exit statuses above a level.
``compare(reference, other, rules) -> [difference, ...]``
``skip_reason(case, can_mount)``, ``report(case, first, second, ...)``
               whether a case can run here, and its line in the log.
``differential(cases, reference, other, layout, can_mount, log)``
               all of it, with a line for each case; returns the number of
               cases that failed.  can_mount: a tmpfs can be mounted here
               (root), for the full-disk case; else it is skipped.

A case that needs real data names its files; when one is missing the case
is skipped with the folder it looked in, or fails where CI is "true".
"""

import argparse
import hashlib
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Sequence, Tuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import area_dat  # noqa: E402
import farea_dat  # noqa: E402
from area_dat import Area  # noqa: E402

# A run that hangs (on a FIFO, say) is stopped after this, with status 124.
RUN_TIMEOUT = 60


# --- the fixtures

@dataclass
class Layout:
    tree: str           # the host folder of a case's main tree
    c_dir: str          # the host folder of the second tree, C:\bbd
    dos_tree: str       # the tree as the program sees it, e.g. Z:\tmp\bbd-x\t
    dos_c: str = "C:\\bbd"
    prefix: str = ""    # the Wine prefix whose dosdevices a DriveLink adds to
    c_root: str = ""    # the host folder of C:\ itself, for "@C:/..."
    # What a case's DriveLink and CFolder entries made, undone by the next
    # build and by clean_up(): dosdevices links, and folders under C:\.
    links: List[str] = field(default_factory=list)
    c_folders: List[str] = field(default_factory=list)

    def host(self, path: str) -> str:
        """A case's path: under the tree, under C:\\bbd for "@c/...", or
        under C:\\ for "@C:/..."."""
        if path == "@c" or path.startswith("@c/"):
            return os.path.join(self.c_dir, path[3:])
        if path.startswith("@C:/"):
            return os.path.join(self.c_root, path[4:])
        return os.path.join(self.tree, path)


@dataclass
class File:
    path: str
    data: bytes = b""
    attributes: Optional[str] = None  # user.DOSATTRIB, e.g. "0x2"
    mode: Optional[int] = None
    time: Optional[int] = None  # its modification time, in seconds since 1970


@dataclass
class Dir:
    path: str


@dataclass
class Fifo:
    path: str


@dataclass
class Tmpfs:
    """A small file system mounted at path (root only): a full disk."""
    path: str
    size: str


@dataclass
class FatImage:
    """A FAT image mounted at path through fusefat (root, /dev/fuse and
    fusefat): a disk that takes names regardless of case, as a DOS BBS disk
    mounted on Linux.  It keeps no modes and no extended attributes, so
    nothing on it may ask for either."""
    path: str
    size: str = "4M"


@dataclass
class Copy:
    path: str
    source: str  # a host file, from the real data


@dataclass
class DriveLink:
    """A drive of the Wine prefix for the case: letter ("d") names path."""
    letter: str
    path: str


@dataclass
class CFolder:
    """A folder at the root of drive C ("@C:/MAX"), made afresh, read back
    and removed with the case."""
    path: str


@dataclass
class Run:
    cwd: str                 # as Layout.host() takes it
    args: Sequence[str] = ()


@dataclass
class Case:
    name: str
    entries: list
    runs: List[Run]
    real_files: List[str] = field(default_factory=list)  # needed, else skipped
    # DESCRIPT.ION files that the reference build must leave ("tree/a/..."),
    # so that two builds that both convert nothing do not pass.
    written: List[str] = field(default_factory=list)
    # False where the builds name something differently by design, so that
    # their consoles are not compared (exit statuses and files still are):
    # Linux names a folder whose name holds a backslash by its host path.
    same_console: bool = True
    # True where a run over an area file replaces old DESCRIPT.IONs under
    # /v: the Linux build flushes them in batches and says what became of
    # their areas after the batch, so a message that a later area gives as
    # it is met ("Can't find or open") may come before an earlier area's
    # report.  The consoles must then hold the same lines, and the reports
    # (every line but such messages) in the same order.
    batched_console: bool = False
    # Why the other build can't show the case, where it can't: the reference
    # build runs it alone then, and must leave `written` and nothing of
    # `gone` ("tree/a/...").
    reference_alone: str = ""
    gone: List[str] = field(default_factory=list)
    # Files ("area/descript.ion", as File.path names them) that every build
    # must leave where they were built, the same inode and time, and files
    # that it must put a new one in the place of.
    kept: List[str] = field(default_factory=list)
    replaced: List[str] = field(default_factory=list)
    # Of `replaced`, those that differ from the new file in their DOS
    # attributes alone: a host that keeps none (a DOSBox folder) leaves them.
    by_attributes: List[str] = field(default_factory=list)


def crlf(text: str) -> bytes:
    return text.replace("\n", "\r\n").encode("latin-1")


def basic_area(folder: str) -> list:
    """A list with CR LF line ends and most kinds of line: designators,
    counters of each bracket, a name in another case, missing files, lines
    passed over, CP866 text, a long description, a directory, and Ctrl-Z
    before a line that must not count.  folder "" is the tree's root."""
    text = (b"EDITOR.ZIP  [03] Small text editor\r\nGAME.ARJ /t Space game\r\n"
            b"game2.arj /b [12] Second game\r\nMISSING.ZIP Not here\r\n   INDENT.ZIP Indented\r\n"
            b"NOSPACE.ZIP\r\nUTIL.LZH /tb {5} (7) [9] Utility with brackets\r\n"
            b"CYR.ZIP \x8f\xe0\xa8\xa2\xa5\xe2 (CP866)\r\nLONG.ZIP " + b"x" * 300 + b"\r\n\r\n"
            b"---------------------------- separator\r\nDESIG.ZIP /t\r\nCOUNT.ZIP [7]\r\n"
            b"*.ZIP A pattern names no file\r\nGAM?.ARJ Nor does this one\r\n"
            b"SUB A directory is there too\r\n"
            b"TAIL.ZIP last line\x1aAFTER.ZIP after Ctrl-Z\r\n")
    names = ["EDITOR.ZIP", "GAME.ARJ", "GAME2.ARJ", "INDENT.ZIP", "NOSPACE.ZIP", "UTIL.LZH",
             "CYR.ZIP", "LONG.ZIP", "DESIG.ZIP", "COUNT.ZIP", "TAIL.ZIP", "AFTER.ZIP"]
    at = folder + "/" if folder else ""
    return [File(at + "FILES.BBS", text), Dir(at + "SUB")] + [File(at + n) for n in names]


def old_description(path: str, **kwargs) -> File:
    return File(path, b"OLD.ZIP old\r\n", **kwargs)


# A time long past, for an old file that a run must not write again.
OLD_TIME = 978307200  # 1 January 2001


# What a run writes for unchanged_areas()'s list.
UNCHANGED = b"A.ZIP Alpha\r\nB.ZIP Beta\r\n"


def unchanged_areas() -> Tuple[list, List[str], List[str]]:
    """Areas whose old DESCRIPT.ION, of January 2001, is what the run writes
    (hidden, or hidden and system, as the run leaves it), or differs from it
    in its attributes, its last byte or its length alone; and the files of
    those that must stay as built and of those that must be replaced."""
    olds = [("same", UNCHANGED, "0x2", True), ("system", UNCHANGED, "0x6", True),
            ("visible", UNCHANGED, None, False), ("lastbyte", UNCHANGED[:-1] + b"!", "0x2", False),
            ("longer", UNCHANGED + b"C.ZIP Gamma\r\n", "0x2", False),
            ("shorter", UNCHANGED[:-2], "0x2", False)]
    entries = []
    for folder, data, attributes, _ in olds:
        entries += [File(folder + "/FILES.BBS", UNCHANGED), File(folder + "/A.ZIP"),
                    File(folder + "/B.ZIP"),
                    File(folder + "/descript.ion", data, attributes, time=OLD_TIME)]
    return (entries, [f + "/descript.ion" for f, _, _, same in olds if same],
            [f + "/descript.ion" for f, _, _, same in olds if not same])


def readers_area(folder: str) -> list:
    """A list for today's readers: continuation lines with markers and a
    tab, CP437 and CP866 text, a long name, and names that the disk spells
    in another case."""
    text = (b"4DOSUTIL.ZIP 12/15/2010 06:34 PM  11258 Bytes\r\n"
            b"             | Utilities for 4DOS\r\n"
            b"             +  and batch files  \r\n"
            b"GAME.ARJ /t Caf\x82 game\r\n"
            b"\tTABBED continuation\r\n"
            b"A_VERY_LONG_NAME.TXT A long name\r\n"
            b"MISSING.ZIP Not here\r\n"
            b"   | continues a missing file\r\n"
            b"CYR.ZIP \x8f\xe0\xa8\xa2\xa5\xe2\r\n"
            b"TABBED.TXT\t/t\tA tab after the name\r\n"
            b" |\tand after the marker\r\n"
            b"A_TABBED_LONG_NAME.TXT\tA long name, then a tab\r\n")
    names = ["4dosutil.zip", "game.arj", "A_Very_Long_Name.txt", "CYR.ZIP", "tabbed.txt",
             "a_tabbed_long_name.txt"]
    return [File(folder + "/FILES.BBS", text)] + [File(folder + "/" + n) for n in names]


def no_file_area(folder: str) -> list:
    """Names that some host would find though they are no file: devices, a
    trailing dot, a name that MS-DOS cuts to another one; and old entries of
    devices for /k."""
    text = (b"NUL Nothing\r\nCON.TXT The console\r\nCOM1 A port\r\nclock$ The clock\r\n"
            b"README. A trailing dot\r\nEDITOR.ZIPX Cut on MS-DOS\r\nA.ZIP A file\r\n"
            b"COM10 Not a port\r\n")
    return [File(folder + "/FILES.BBS", text), File(folder + "/README"),
            File(folder + "/EDITOR.ZIP"), File(folder + "/A.ZIP"),
            File(folder + "/descript.ion", b"AUX Old\r\nLPT1.DOC Old\r\nA.ZIP Old a\r\n")]


def shared_directory_areas(at: str, lower_at: str) -> list:
    """Areas that share one directory (by the same path, in another case, and
    with no list of their own) beside one of its own; `at` is the tree as
    DOS names it, with its final backslash."""
    return [File("shared/FILES.BBS", b"A.ZIP From the first list\r\nB.ZIP Also there\r\n"),
            File("lists/SECOND.BBS", b"C.ZIP From the second list\r\nGONE.ZIP Gone\r\n"),
            File("shared/A.ZIP"), File("shared/B.ZIP"), File("shared/C.ZIP"),
            File("shared/descript.ion", b"C.ZIP Old c\x04data\r\nTYPED.TXT Typed\r\n"),
            File("shared/TYPED.TXT"),
            File("other/FILES.BBS", b"D.ZIP Its own\r\n"), File("other/D.ZIP"),
            File("AREA.DAT", area_dat.area_file([
                Area("First", at + "SHARED\\"),
                Area("Other", at + "OTHER\\"),
                Area("Second", at + "SHARED\\", at + "LISTS\\SECOND.BBS"),
                Area("Lower", lower_at + "shared\\"),
                Area("Again", at + "SHARED\\"),
            ])),
            # Download paths that name a device and a file: directories that
            # do not exist.
            File("ODD.DAT", area_dat.area_file([
                Area("Device", at + "NUL\\"),
                Area("AFile", at + "SHARED\\A.ZIP\\"),
                Area("ItsList", at + "SHARED\\A.ZIP\\", at + "LISTS\\SECOND.BBS"),
            ]))]


def deep_folders(layout: Layout) -> Tuple[str, str]:
    """Folders under the tree whose DOS paths need 70 to 79 characters, and
    80 or more."""
    d = os.path.join(layout.tree, "area")
    while len(d) < 70:
        d += "/d"
    deep70 = d
    while len(d) < 82:
        d += "/d"
    return os.path.relpath(deep70, layout.tree), os.path.relpath(d, layout.tree)


def room_folders(layout: Layout) -> List[str]:
    """Folders under the tree whose DOS paths are 66, 67 and 69 characters
    long: DESCRIPT.ION's path fits in 79 characters in the first alone."""
    base = os.path.join(layout.tree, "room") + "/"
    return [os.path.relpath(base + "x" * (length - 2 - len(base)), layout.tree)
            for length in (66, 67, 69)]


def other_columns_areas() -> list:
    """Lists whose columns other countries and tools write, and one whose
    titles begin with a number (/d)."""
    files = [File(folder + "/" + name) for folder in ("titles", "europe", "listing")
             for name in ("ROW.ZIP", "DWARFS.ZIP", "LIVES.ZIP", "TOOLS.ZIP")]
    return files + [
        File("titles/FILES.BBS", b"ROW.ZIP 3 in a row\r\nDWARFS.ZIP 7 dwarfs\r\n"
                                 b"LIVES.ZIP 9 lives\r\nTOOLS.ZIP 101 tools\r\n"),
        File("europe/FILES.BBS", b"ROW.ZIP  1.234.567  27.03.1994  Spiel\r\n"
                                 b"DWARFS.ZIP  12.345  01.12.93  Zwerge\r\n"
                                 b"LIVES.ZIP  999  31.01.1994  Leben\r\n"
                                 b"TOOLS.ZIP  2 Werkzeuge\r\n"),
        File("listing/FILES.BBS", b"ROW.ZIP 1,234,567 Mar 27 1994 Game\r\n"
                                  b"DWARFS.ZIP 120kb 3/7/94 Dwarfs\r\n"
                                  b"LIVES.ZIP 1.2M 27-Mar-94 Lives\r\n"
                                  b"TOOLS.ZIP 56 K Jan  3 1995 06:34 PM Tools\r\n")]


def looked_up_area(folder: str, old_file: bool = True) -> list:
    """The same kinds of name after two plain ones, when MS-DOS answers from
    its reading of the directory: a name in another case, devices, a
    trailing dot, names too long for 8.3, a path, one not there, and the
    DESCRIPT.ION being written; and old entries of them for /k."""
    text = (b"A.ZIP First\r\nB.ZIP Second\r\na.zip Lower case\r\nNUL Nothing\r\n"
            b"con.txt The console\r\nLPT9.DOC A port\r\nCLOCK$ The clock\r\n"
            b"README. A trailing dot\r\nEDITOR.ZIPX Cut on MS-DOS\r\nLONGERNAME.ZIP Long\r\n"
            b"SUB\\C.ZIP In a folder\r\nGONE.ZIP Not here\r\nDESCRIPT.ION Being written\r\n"
            b"Editor.Zip Mixed case\r\n.ZIP No base\r\nX.Y.Z Two dots\r\n")
    old = b"aux.txt Old\r\nb.zip Old b\r\nGONE2.ZIP Old gone\r\nREADME Old readme\r\n"
    return [File(folder + "/FILES.BBS", text), File(folder + "/A.ZIP"), File(folder + "/B.ZIP"),
            File(folder + "/README"), File(folder + "/EDITOR.ZIP"), Dir(folder + "/SUB"),
            File(folder + "/SUB/C.ZIP")] + ([File(folder + "/descript.ion", old)] if old_file else [])


def no_dos_name_area(folder: str) -> list:
    """Names that no Windows or MS-DOS file holds, beside files of those
    names (Linux holds them), and old entries of them for /k."""
    names = [b"A*B.ZIP", b"GAM?.ARJ", b"A|B.TXT", b"A<B>.TXT", b'A"B.TXT', b"A\x01B.TXT"]
    text = b"".join(n + b" No DOS file\r\n" for n in names) + b"REAL.ZIP A file\r\n"
    return ([File(folder + "/FILES.BBS", text), File(folder + "/REAL.ZIP"),
             File(folder + "/TYPED.TXT"), File(folder + "/OLD*.TXT"),
             File(folder + "/descript.ion",
                  b"OLD*.TXT Old star\r\n\"OLD?.TXT\" Old query\r\nTYPED.TXT Typed\r\n")]
            + [File(folder + "/" + os.fsdecode(n)) for n in names])


def real_list_entries(folder: str) -> list:
    """The real list of a document collection beside its entries (names
    that differ from the list in letter case, folders among them)."""
    entries = [Copy("area/FILES.BBS", os.path.join(folder, "FILES.BBS"))]
    with open(os.path.join(folder, "entries.tsv"), encoding="latin-1") as rows:
        for row in rows:
            kind, name = row.rstrip("\n").split("\t", 1)
            if name == "FILES.BBS":
                continue
            entries.append(Dir("area/" + name) if kind == "dir" else File("area/" + name))
    return entries


def real_columns_list(path: str, folder: str = "area") -> list:
    """A real CD-ROM list with size and date columns (lists/), copied as
    FILES.BBS beside an empty file for each name that it lists."""
    entries = [Copy(folder + "/FILES.BBS", path)]
    if not os.path.isfile(path):
        return entries
    with open(path, "rb") as f:
        text = f.read().split(b"\x1a", 1)[0]
    for line in text.split(b"\r\n"):
        if line and line[:1] not in (b" ", b"\t"):
            entries.append(File(folder + "/" + os.fsdecode(line.split(b" ", 1)[0])))
    return entries


def wide_tree(folder: str, count: int = 300) -> list:
    """A folder of `count` subdirectories made in a shuffled order, each with
    a one-line list and its file, so that the order of the "Processing"
    lines is the walk's order.  Their names put byte order to the test:
    "A-1" < "A.1" < "A1" < "A_1", "AB" < "AB.C" < "ABC"; three of them hold
    subdirectories of their own, walked while their parent's names wait."""
    tricky = ["A-1", "A.1", "A1", "A_1", "AB", "AB.C", "ABC", "Z", "Z.Z", "0", "_", "9~9"]
    names = tricky + ["D%04d%s" % (i, ".X%d" % (i % 10) if i % 4 == 0 else "")
                      for i in range(count - len(tricky))]
    random.Random(29).shuffle(names)
    entries = [Dir(folder)]
    for n, name in enumerate(names):
        at = "%s/%s" % (folder, name)
        entries += [File(at + "/FILES.BBS", b"F%d.ZIP Entry of %s\r\n" % (n, name.encode())),
                    File(at + "/F%d.ZIP" % n)]
    for parent in names[:3]:
        for child in ("S%02d" % i for i in random.Random(parent).sample(range(40), 12)):
            at = "%s/%s/%s" % (folder, parent, child)
            entries += [File(at + "/FILES.BBS", b"C.ZIP Deeper\r\n"), File(at + "/C.ZIP")]
    return entries


def cases(layout: Layout, realdata: str) -> List[Case]:
    z = layout.dos_tree
    lf_list = [File("area/FILES.BBS", b"ONE.ZIP First\nTWO.ZIP /b [1] Second\nthree.zip Third"),
               File("area/one.zip"), File("area/TWO.ZIP"), File("area/THREE.ZIP")]
    # An AREA.DAT of our own: areas on the tree's drive in DOS and host
    # spelling, on C:, with a list elsewhere, missing, empty, read-only, with
    # a long name; and a file too short to be one.
    areas = (basic_area("area")
             + [File("b/FILES.BBS", b"ONE.ZIP First\nTWO.ZIP Second"), File("b/ONE.ZIP"),
                File("lists/B.BBS", b"ONE.ZIP From a list kept elsewhere\r\n")]
             + basic_area("host") + basic_area("lower") + basic_area("@c")
             + basic_area("ro") + [old_description("ro/descript.ion", mode=0o444)]
             + [File("empty/FILES.BBS", b"MISSING.ZIP Not here\r\n"),
                File("AREA.DAT", area_dat.area_file([
                    Area("Basic", z + "\\area\\"),
                    Area("Lists", z + "\\b\\", z + "\\lists\\B.BBS"),
                    Area("Gone", z + "\\gone\\"),
                    Area(""),
                    Area("HostPath", layout.tree + "/host/"),
                    Area("LowerZ", z[0].lower() + z[1:] + "\\lower\\"),
                    Area("OnDriveC", layout.dos_c + "\\"),
                    Area("ReadOnly", z + "\\ro\\"),
                    Area("Empty", z + "\\empty\\"),
                    Area("AVeryLongAreaName", z + "\\area\\", z + "\\area\\files.bbs"),
                ])),
                File("short.dat", b"ADAT")])
    deep70, deep80 = deep_folders(layout)
    unchanged = unchanged_areas()
    tree = layout.tree
    superhacker = os.path.join(realdata, "superhackerdocs")
    real_list = [os.path.join(superhacker, n) for n in ("FILES.BBS", "entries.tsv")]
    have_real_list = all(os.path.isfile(p) for p in real_list)
    expanding = os.path.join(realdata, "lists", "expanding_your_bbs-david_wolfe-1995.bbs")

    result = [
        Case("basic", basic_area("area"),
             [Run("area", a) for a in ([], ["/s"], ["/s", "/c{"], ["-S", "-C("], ["/l"], ["/n"],
                                       ["/s", "/l", "/n"], ["/q", "/z"], ["/c<"], ["/?"],
                                       ["word"], ["/x"], ["/v"], ["--help"], ["-h"], ["/H"],
                                       ["--version"], ["--frob"])]),
        # Words that look like patterns stay as typed: "-fAREA.DA?" names no
        # file, even where "-fAREA.DAT" is one.
        Case("pattern", basic_area("area") + [File("area/-fAREA.DAT")],
             [Run("area", ["-fAREA.DA?"]), Run("area", ["-f*", "/s"])]),
        Case("lf", lf_list, [Run("area"), Run("area", ["/s", "/l"])]),
        # An old DESCRIPT.ION that the run writes again as it is stays in
        # place, unflushed: its inode and time are those it was built with,
        # on every host, with /r and /k too.  One that differs from the new
        # one in an attribute, its last byte or its length is replaced.
        Case("unchanged", unchanged[0],
             [Run("same"), Run("same", ["/r"]), Run("same", ["/k"]), Run("system"),
              Run("visible"), Run("lastbyte"), Run("longer"), Run("shorter")],
             kept=unchanged[1], replaced=unchanged[2], by_attributes=["visible/descript.ion"]),
        Case("second-run", basic_area("area"),
             [Run("area"), Run("area", ["/s"]), Run("area", ["/l"])]),
        # The last run's hidden DESCRIPT.ION, in both spellings.
        Case("hidden-old",
             basic_area("area") + [old_description("area/descript.ion", attributes="0x2")]
             + basic_area("upper") + [old_description("upper/DESCRIPT.ION", attributes="0x26")],
             [Run("area"), Run("upper", ["/n"])]),
        Case("read-only-old", basic_area("area") + [old_description("area/descript.ion", mode=0o444)],
             [Run("area"), Run("area", ["/v"])]),
        # The old DESCRIPT.ION's mode, which the new one takes: no wider
        # under Wine, where its security descriptor once widened it.
        Case("old-modes",
             [entry for mode in (0o600, 0o606, 0o620, 0o640, 0o644, 0o664)
              for entry in basic_area("m%o" % mode)
              + [old_description("m%o/descript.ion" % mode, attributes="0x2", mode=mode)]],
             [Run("m%o" % mode) for mode in (0o600, 0o606, 0o620, 0o640, 0o644, 0o664)]),
        # Nothing listed is there: the old DESCRIPT.ION goes.
        Case("empty", [File("area/FILES.BBS", b"MISSING.ZIP Not here\r\n"),
                       old_description("area/descript.ion", attributes="0x2")],
             [Run("area")]),
        Case("no-list", [Dir("area"), Dir("listdir/FILES.BBS"), Dir("fifo"),
                         Fifo("fifo/FILES.BBS"), Fifo("fifo/AREA.DAT")],
             [Run("area"), Run("listdir"), Run("fifo"), Run("fifo", ["/fAREA.DAT"])]),
        Case("deep", basic_area(deep70) + basic_area(deep80), [Run(deep70), Run(deep80)]),
        Case("superhackerdocs", real_list_entries(superhacker) if have_real_list else [],
             [Run("area"), Run("area", ["/n", "/s"]), Run("area", ["/u866"]),
              Run("area", ["/u866", "/k"])], real_files=real_list),
        # A CD-ROM's list with a size and a date before each text (/d).
        Case("expanding-your-bbs", real_columns_list(expanding),
             [Run("area", a) for a in (["/d"], ["/m", "/d", "/v"], ["/m"], ["/m", "/d", "/s"])],
             real_files=[expanding]),
        # Continuation lines and UTF-8 for file managers.
        Case("readers", readers_area("area"),
             [Run("area", a) for a in (["/m"], ["/u"], ["/u866", "/m"], ["/u1252", "/n"],
                                       ["/u1250"], [], ["/m", "/u", "/v"])]),
        # What the old DESCRIPT.ION holds beyond the list, kept run after
        # run: in the list's code page, then in UTF-8.
        Case("keep", readers_area("area") + [
                 File("area/typed.txt"), File("area/long name.txt"),
                 File("area/descript.ion",
                      b"GAME.ARJ old\x04\x01data\r\ntyped.txt Typed by hand \x82\r\n"
                      b"\"long name.txt\" From a file manager\r\nGONE.ZIP gone\r\n",
                      attributes="0x2")],
             [Run("area", a) for a in (["/k"], ["/k", "/m", "/u"], ["/k", "/u866"],
                                       ["/k", "/n"], ["/k"], ["/k", "/m", "/v"])]),
        # Names that are no file are never described, on any host.
        Case("no-file-names", no_file_area("area"),
             [Run("area", a) for a in ([], ["/u"], ["/k"], ["/n"], ["/v"])]),
        # The same, once the directory's names are read (the second test).
        Case("looked-up-names", looked_up_area("looked"),
             [Run("looked", a) for a in ([], ["/k"], ["/v"])]),
        # And with no old DESCRIPT.ION: the one being written is there.
        Case("looked-up-first", looked_up_area("first", old_file=False),
             [Run("first", [])]),
        # Switches written together, as MS-DOS users type them.
        Case("together", basic_area("area"),
             [Run("area", a) for a in (["/s/n"], ["-sln"], ["/sqn"], ["/s/l/c{"],
                                       ["/u866/m"], ["/n/xZ/s"], ["/s?"])]),
        # Areas that share a directory write one DESCRIPT.ION together.
        Case("shared-directory", shared_directory_areas(z + "\\", z[0].lower() + z[1:].lower() + "\\"),
             [Run("", ["/fAREA.DAT"]), Run("", ["/fAREA.DAT", "/v", "/k"]),
              Run("", ["/fODD.DAT", "/v"])]),
        Case("areas", areas,
             [Run("", ["/f" + tree + "/AREA.DAT"]), Run("", ["/fAREA.DAT", "/xc"]),
              Run("area", ["/f..\\AREA.DAT", "/s", "/xCZ"]), Run("", ["/f" + z + "\\AREA.DAT", "/xz"]),
              Run("", ["/f" + z + "\\AREA.DAT", "/l"]), Run("", ["/f" + z + "\\AREA.DAT"]),
              Run("@c"), Run("@c", ["/fZ:AREA.DAT", "/xz"]),
              Run("@c", ["/f" + layout.dos_c + "\\..\\bbd\\FILES.BBS"])]),
        Case("area-file-faults", areas,
             [Run("", ["/f" + tree + "/NOSUCH.DAT"]), Run("", ["/f" + tree + "/short.dat"]),
              Run("", ["/f" + tree + "/area/FILES.BBS"]), Run("", ["/f" + tree + "/area"]),
              Run("", ["/f"])]),
        # /r: a tree with lists at three depths, in either case, folders
        # without one, and a list whose files are all missing.
        Case("tree", basic_area("tree") + basic_area("tree/A/B")
             + [Dir("tree/A/EMPTY"), Dir("tree/EMPTY"),
                File("tree/A/B/C/files.bbs", b"ONE.ZIP First\nTWO.ZIP /b [1] Second\n"),
                File("tree/A/B/C/one.zip"), File("tree/A/B/C/TWO.ZIP"),
                File("tree/Z/Files.Bbs", b"MISSING.ZIP Not here\r\n")],
             [Run("tree", ["/r"]), Run("tree", ["/r", "/s", "/v"]), Run("tree/A", ["/R", "/l"]),
              Run("tree", ["/r", "/fAREA.DAT"])]),
        # /r over a level of 300 subdirectories, in byte order of their
        # names; a second run finds every DESCRIPT.ION made.
        Case("wide-tree", wide_tree("wide"), [Run("wide", ["/r"]), Run("wide", ["/r", "/k"])]),
        # Failures once called success, and wrong text: a folder that no DOS
        # path names, directories at the limit of DESCRIPT.ION's path, /d's
        # columns of other lists, names that no Windows or MS-DOS file holds.
        Case("backslash-folder",
             basic_area("tree/A") + basic_area("tree/B\\C") + basic_area("tree/Z"),
             [Run("tree", ["/r"]), Run("tree", ["/r", "/v"])], same_console=False),
        Case("descript-ion-room",
             [e for folder in room_folders(layout) for e in basic_area(folder)],
             [Run(folder) for folder in room_folders(layout)] + [Run("room", ["/r"])]),
        Case("other-columns", other_columns_areas(),
             [Run(folder, a) for folder in ("titles", "europe", "listing")
              for a in (["/d"], ["/d", "/v"], ["/d", "/m", "/s"])]),
        Case("no-dos-names", no_dos_name_area("nodos"),
             [Run("nodos", a) for a in ([], ["/k"], ["/n"], ["/u"], ["/k", "/v"], ["/k", "/u"])]),
        # A full disk: a 64 KiB file system whose list leaves no room for its
        # DESCRIPT.ION.  The write fails; the old one stays as it was.
        Case("full-disk",
             [Tmpfs("full", "64k"),
              File("full/FILES.BBS", b"".join(b"FILE%04d.ZIP A description of this file\r\n" % i
                                              for i in range(1000, 1800))),
              old_description("full/descript.ion", attributes="0x2")],
             [Run("full", ["/n"])]),
    ]
    result += spelling_cases()
    result += farea_cases(layout, realdata)
    # Descriptions from archives (/a): real uploads in a folder whose list
    # describes half of them and in one with no list, and a tree of both.
    uploads = sorted(os.path.join(kind, name) for kind in ("zip", "lha")
                     for name in (os.listdir(os.path.join(realdata, "diz", kind))
                                  if os.path.isdir(os.path.join(realdata, "diz", kind)) else []))
    listed = [os.path.basename(u) for u in uploads[::2] if len(os.path.basename(u)) <= 12]
    archive_entries = [Copy("arc/" + os.path.basename(u), os.path.join(realdata, "diz", u))
                       for u in uploads]
    archive_entries += [Copy("arc/cdrom/" + os.path.basename(u), os.path.join(realdata, "diz", u))
                        for u in uploads[1::2]]
    archive_entries.append(File("arc/FILES.BBS", b"".join(
        name.encode() + b" The list's own words\r\n" for name in listed)))
    result.append(Case("archives", archive_entries,
                       [Run("arc", ["/a"]), Run("arc", ["/a", "/k", "/v"]),
                        Run("arc", ["/a", "/u", "/v"]), Run("arc", ["/r", "/a", "/v"])],
                       real_files=[os.path.join(realdata, "diz", "MANIFEST.tsv")],
                       written=[descript_key("arc")]))
    for kind in ("small", "small_fwdslash", "large"):
        area_file = os.path.join(realdata, "maximus", kind, "AREA.DAT")
        result.append(Case("realdata-" + kind, [],
                           [Run("", ["/f" + area_file]), Run("", ["/f" + area_file, "/s", "/xz"])],
                           real_files=[area_file]))
    return result


def spelling_cases() -> List[Case]:
    """DESCRIPT.ION in two spellings.  On a disk that takes names regardless
    of case the old DESCRIPT.ION is the file that the new one replaces, and
    must not go after it; on an ordinary Linux disk a run stopped after
    placing its new file leaves both, and the next replaces both."""
    typed = b"TYPED.TXT Typed by the sysop\r\n"
    fat = [FatImage("fat"),
           File("fat/FILES.BBS", b"EDITOR.ZIP Small text editor\r\n"),
           File("fat/EDITOR.ZIP"), File("fat/TYPED.TXT"),
           File("fat/DESCRIPT.ION", b"EDITOR.ZIP An older text\r\n" + typed)]
    both = [File("area/FILES.BBS", b"EDITOR.ZIP Small text editor\r\n"),
            File("area/EDITOR.ZIP"), File("area/TYPED.TXT"), File("area/OTHER.TXT"),
            File("area/descript.ion", b"EDITOR.ZIP Small text editor\r\n" + typed,
                 attributes="0x2", mode=0o640),
            File("area/DESCRIPT.ION", b"EDITOR.ZIP An older text\r\nOTHER.TXT Typed there\r\n",
                 mode=0o604)]
    return [
        # fusefat keeps no hidden attribute: both builds say so (status 2),
        # and keep every description, in one file.  MS-DOS can't run it:
        # DOSBox hides a file on a host folder without a word, and every DOS
        # disk takes names regardless of case; there the DOS-only FAT image
        # (dos-read-only-hidden, an old DESCRIPT.ION replaced twice) is this
        # case.
        Case("case-blind-disk", fat, [Run("fat", ["/k"]), Run("fat", ["/k"]), Run("fat")],
             written=["tree/fat/descript.ion"]),
        # Windows and MS-DOS take names regardless of case: they open one of
        # the two files by either name, and can't tell that a second is
        # there.  The Linux build alone: /k keeps the entry typed into each,
        # and the new file, with the permission bits that both had, replaces
        # both.
        Case("both-spellings", both, [Run("area", ["/k"])], written=["tree/area/descript.ion"],
             reference_alone="Windows and MS-DOS see one file by either spelling",
             gone=["tree/area/DESCRIPT.ION"]),
    ]


def farea_area(folder: str, list_path: str, name: str) -> list:
    """An area for the FAREA.DAT cases: its list of one file there and one
    that is not, and the file."""
    return [File(list_path, name.encode() + b" /t [3] In the area\r\nGONE.ZIP Not here\r\n"),
            File(folder + "/" + name)]


# The areas of the real maximus3/dos/farea.dat, on drives C, D, E and G.
DOS_FAREA_AREAS = [
    ("@C:/MAX/FILE/UPLOAD", "@C:/MAX/FILE/UPLOAD/files.bbs", "NEWUP.ZIP"),
    ("d/FILES/GAMES", "@C:/MAX/LISTS/GAMES.BBS", "DOOM.ZIP"),
    ("g/CDROM/MEDIA", "@C:/MAX/LISTS/CDMEDIA.BBS", "MODS.ZIP"),
    ("d/FILES/PROG/TOOLS", "d/FILES/PROG/TOOLS/FILES.BBS", "TASM.ZIP"),
    ("d/FILES/PROG/SOURCE", "d/FILES/PROG/SOURCE.BBS", "QSORT.ZIP"),
    ("@C:/MAX/FILE/NODELIST", "@C:/MAX/FILE/NODELIST/files.bbs", "NODELIST.A12"),
    ("@C:/MAX/FILE/SYSOP", "@C:/MAX/FILE/SYSOP/Files.Bbs", "SECRET.ZIP"),
    ("e/WIN/UTILS", "e/WIN/UTILS/files.bbs", "SAVER.ZIP"),
]

# The relative areas of the real files with Unix and DOS-style relative
# paths (their absolute ones name /var/max, /srv and /mnt, which no test
# makes): folder, list.
RELATIVE_FAREA_AREAS = [
    ("File/Uncheck", "File/Uncheck/files.bbs"), ("File/NewUp", "File/NewUp/FILES.BBS"),
    ("File/Util", "File/Util/files.bbs"), ("File/Max", "File/Max/files.bbs"),
    ("spool/file/uncheck", "spool/file/uncheck/files.bbs"),
    ("spool/file/newup", "spool/file/newup/files.bbs"),
    ("spool/file/util", "spool/file/util/files.bbs"),
    ("spool/file/source", "spool/file/source.bbs"),
    ("spool/file/sysop", "spool/file/sysop/files.bbs"),
]


def descript_key(folder: str) -> str:
    """The snapshot's key of the DESCRIPT.ION in a case's folder."""
    if folder.startswith("@C:/"):
        return "C:/" + folder[4:] + "/descript.ion"
    return "tree/" + folder + "/descript.ion"


def farea_cases(layout: Layout, realdata: str) -> List[Case]:
    """The real FAREA.DAT files, and ones of our own: Maximus 3's and NG's
    paths, either byte order, both override sizes, divisions, and download
    paths without their final separator in both kinds of area file."""
    z = layout.dos_tree
    maximus3 = os.path.join(realdata, "maximus3")
    dos_dat = os.path.join(maximus3, "dos", "farea.dat")
    entries = [CFolder("@C:/MAX"), DriveLink("d", "d"), DriveLink("e", "e"), DriveLink("g", "g"),
               File("@C:/MAX/MISC/PROGDIV", b"The division's display file: no list\r\n")]
    for folder, list_path, name in DOS_FAREA_AREAS:
        entries += farea_area(folder, list_path, name)
    cases = [Case("realdata-farea-dos", entries,
                  [Run("", ["/f" + dos_dat]), Run("", ["/f" + dos_dat, "/xG", "/s"]),
                   Run("", ["/f" + dos_dat, "/v"])],
                  real_files=[dos_dat, os.path.join(maximus3, "dos", "farea.idx")],
                  written=[descript_key(a[0]) for a in DOS_FAREA_AREAS])]

    relative = ["sample/farea.dat", "sample-unix/farea.dat", "unix/farea.dat", "ng/ng_farea.dat",
                "ng-unix/ng_farea.dat", "area-dat-2x/area.dat"]
    relative = [os.path.join(maximus3, path) for path in relative]
    entries = []
    for folder, list_path in RELATIVE_FAREA_AREAS:
        entries += farea_area(folder, list_path, os.path.basename(folder).upper() + ".ZIP")
    cases.append(Case("realdata-farea-relative", entries,
                      [Run("", ["/f" + path]) for path in relative]
                      + [Run("", ["/f" + relative[0], "/v", "/u"])],
                      real_files=relative,
                      written=[descript_key(a[0]) for a in RELATIVE_FAREA_AREAS]))

    ours = [farea_dat.Area("Prog", "", "misc/progdiv", farea_dat.DIVISION_BEGIN),
            farea_dat.Area("NgUpload", z + "\\ng\\upload", z + "\\ng"),
            farea_dat.Area("", "", "", farea_dat.DIVISION_END),
            farea_dat.Area("SiltGames", z + "\\silt\\games\\/", z + "\\lists\\GAMES.BBS"),
            farea_dat.Area("Sysop", z + "\\silt\\sysop\\/", "", 0, 2),
            farea_dat.Area("CdRom", z + "\\cd\\", "", farea_dat.TYPE_CD),
            farea_dat.Area("Gone", z + "\\gone/", "")]
    little = farea_dat.farea_file(ours)
    big = farea_dat.farea_file(ours, big_endian=True)
    narrow = farea_dat.farea_file(ours, override_size=8)
    entries = (farea_area("ng/upload", "ng/upload/files.bbs", "NG.ZIP")
               + farea_area("silt/games", "lists/GAMES.BBS", "GAME.ZIP")
               + farea_area("silt/sysop", "silt/sysop/FILES.BBS", "SYSOP.ZIP")
               + farea_area("cd", "cd/files.bbs", "CD.ZIP")
               + [File("max/FAREA.DAT", little[0]), File("max/FAREA.IDX", little[1]),
                  File("max/big.dat", big[0]), File("max/big.idx", big[1]),
                  File("max/WATCOM.DAT", narrow[0]), File("max/WATCOM.IDX", narrow[1]),
                  File("max/NOINDEX.DAT", narrow[0]),
                  File("max/CUT.DAT", little[0][:-5]),
                  File("max/STRAY.DAT", little[0]), File("max/STRAY.IDX", little[1][:48]),
                  # A download path without its backslash in an AREA.DAT: its
                  # list is not the parent's "uploadFILES.BBS".
                  File("bbs/file/uploadFILES.BBS", b"DECOY.ZIP In the parent directory\r\n"),
                  File("bbs/file/DECOY.ZIP"),
                  File("max/AREA.DAT", area_dat.area_file([
                      Area("Upload", z + "\\bbs\\file\\upload"),
                      Area("Incoming", z + "\\bbs\\file\\incoming", z + "\\lists\\IN.BBS")]))]
               + farea_area("bbs/file/upload", "bbs/file/upload/FILES.BBS", "UP.ZIP")
               + farea_area("bbs/file/incoming", "lists/IN.BBS", "IN.ZIP"))
    runs = [Run("", ["/f" + z + "\\max\\" + name]) for name in
            ("FAREA.DAT", "big.dat", "WATCOM.DAT", "NOINDEX.DAT", "CUT.DAT", "AREA.DAT")]
    runs += [Run("max", ["/fSTRAY.DAT", "/v"]), Run("max", ["/fFAREA.DAT", "/xZ"]),
             Run("", ["/f" + z + "\\max\\FAREA.DAT", "/v", "/s"])]
    cases.append(Case("farea", entries, runs, batched_console=True,
                      written=[descript_key(f) for f in
                               ("ng/upload", "silt/games", "silt/sysop", "cd", "bbs/file/upload",
                                "bbs/file/incoming")]))
    return cases


# --- building a case's trees and reading back what a run left

def make_writable_and_remove(path: str) -> None:
    if not os.path.lexists(path):
        return
    for root, dirs, _ in os.walk(path):
        for d in dirs:
            full = os.path.join(root, d)
            if not os.path.islink(full):
                os.chmod(full, 0o755)
    os.chmod(path, 0o755)
    shutil.rmtree(path)


def unmount_under(path: str) -> None:
    """Unmounts every file system mounted under path, deepest first."""
    with open("/proc/self/mounts") as mounts:
        points = [line.split()[1] for line in mounts]
    prefix = os.path.realpath(path) + "/"
    for point in sorted((p for p in points if p.startswith(prefix)), reverse=True):
        subprocess.run(["umount", point], check=True)


def fat_image_path(layout: Layout, entry: FatImage) -> str:
    """The image beside the tree, so that no snapshot takes it in."""
    return "%s-%s.img" % (layout.tree, entry.path.replace("/", "-"))


def wait_for_mount(path: str) -> None:
    """fusefat mounts from its daemon, which may come after it returns."""
    for _ in range(500):
        if os.path.ismount(path):
            return
        time.sleep(0.01)
    raise RuntimeError("the FAT image never showed at %s" % path)


def cannot_mount_fat() -> Optional[str]:
    """Why no FAT image can be mounted through fusefat here, or None."""
    if os.geteuid() != 0:
        return "mounting a FAT image takes root"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "no /dev/fuse here"
    if not shutil.which("fusefat") or not shutil.which("mkfs.vfat"):
        return "fusefat or mkfs.vfat (Debian's fusefat, dosfstools) is missing"
    return None


def can_mount_tmpfs(scratch: str) -> bool:
    if os.geteuid() != 0:
        return False
    point = tempfile.mkdtemp(dir=scratch)
    try:
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", point],
                              stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            return False
        subprocess.run(["umount", point], check=True)
        return True
    finally:
        os.rmdir(point)


SAVED = ".blurbit-saved"


def clean_up(layout: Layout) -> None:
    """Removes what the last case made beyond its trees, and puts back a
    drive of the prefix that a DriveLink stood in for."""
    for link in layout.links:
        if os.path.islink(link):
            os.remove(link)
        if os.path.lexists(link + SAVED):
            os.rename(link + SAVED, link)
    for folder in layout.c_folders:
        make_writable_and_remove(folder)
    layout.links, layout.c_folders = [], []


def build(case: Case, layout: Layout) -> None:
    clean_up(layout)
    for root in (layout.tree, layout.c_dir):
        unmount_under(root)
        make_writable_and_remove(root)
    os.makedirs(layout.tree)
    for entry in case.entries:
        if isinstance(entry, CFolder):
            layout.c_folders.append(layout.host(entry.path))
            make_writable_and_remove(layout.host(entry.path))
    for entry in case.entries:
        path = layout.host(entry.path)
        if isinstance(entry, DriveLink):
            link = os.path.join(layout.prefix, "dosdevices", entry.letter.lower() + ":")
            if os.path.lexists(link):
                os.rename(link, link + SAVED)
            os.makedirs(path, exist_ok=True)
            os.symlink(path, link)
            layout.links.append(link)
            continue
        os.makedirs(os.path.dirname(path.rstrip("/")), exist_ok=True)
        if isinstance(entry, (Dir, CFolder)):
            os.makedirs(path, exist_ok=True)
        elif isinstance(entry, Fifo):
            os.mkfifo(path)
        elif isinstance(entry, FatImage):
            os.makedirs(path, exist_ok=True)
            image = fat_image_path(layout, entry)
            subprocess.run(["truncate", "-s", entry.size, image], check=True)
            subprocess.run(["mkfs.vfat", "-n", "BBS", image], check=True,
                           stdout=subprocess.DEVNULL)
            subprocess.run(["fusefat", "-o", "rw+", image, path], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for_mount(path)
        elif isinstance(entry, Tmpfs):
            os.makedirs(path, exist_ok=True)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=755" % entry.size, "tmpfs",
                            path],
                           check=True)
        elif isinstance(entry, Copy):
            shutil.copyfile(entry.source, path)
        else:
            with open(path, "wb") as out:
                out.write(entry.data)
            if entry.attributes is not None:
                os.setxattr(path, "user.DOSATTRIB", entry.attributes.encode())
            if entry.mode is not None:
                os.chmod(path, entry.mode)
            if entry.time is not None:
                os.utime(path, (entry.time, entry.time))


@dataclass(frozen=True)
class FileState:
    kind: str                    # "file", "dir", "fifo", "link" or "other"
    mode: int                    # permission bits
    data: Optional[bytes]        # a regular file's bytes
    attributes: Optional[int]    # user.DOSATTRIB less the archive bit; None if none

    def describe(self) -> str:
        data = "-" if self.data is None else "%d bytes md5 %s" % (
            len(self.data), hashlib.md5(self.data).hexdigest())
        attributes = "none" if self.attributes is None else "0x%x" % self.attributes
        return "%s %o %s attributes %s" % (self.kind, self.mode, data, attributes)


def dos_attributes(path: str) -> Optional[int]:
    try:
        value = os.getxattr(path, "user.DOSATTRIB", follow_symlinks=False)
    except OSError:
        return None
    try:
        return int(value.rstrip(b"\0").decode(), 0) & ~0x20
    except ValueError:
        return -1


def snapshot(layout: Layout) -> Dict[str, FileState]:
    """Every entry under the case's trees, keyed "tree/..." and "c/..."."""
    files = {}
    roots = [("tree", layout.tree), ("c", layout.c_dir)]
    roots += [("C:/" + os.path.basename(folder), folder) for folder in layout.c_folders]
    for label, root in roots:
        if not os.path.isdir(root):
            continue
        for folder, dirs, names in os.walk(root):
            dirs.sort()
            for name in sorted(dirs + names):
                path = os.path.join(folder, name)
                st = os.lstat(path)
                data = None
                if stat.S_ISREG(st.st_mode):
                    kind = "file"
                    try:
                        with open(path, "rb") as f:
                            data = f.read()
                    except OSError:
                        pass
                elif stat.S_ISDIR(st.st_mode):
                    kind = "dir"
                elif stat.S_ISFIFO(st.st_mode):
                    kind = "fifo"
                elif stat.S_ISLNK(st.st_mode):
                    kind = "link"
                else:
                    kind = "other"
                key = label + "/" + os.path.relpath(path, root)
                files[key] = FileState(kind, stat.S_IMODE(st.st_mode), data,
                                       dos_attributes(path))
    return files


@dataclass
class RunResult:
    run: Run
    status: int
    output: bytes  # as the build wrote it


@dataclass
class Outcome:
    runs: List[RunResult]
    files: Dict[str, FileState]
    # The files of the case's `kept` and `replaced` that were not.
    moved: List[str] = field(default_factory=list)


def found_regardless_of_case(path: str) -> Optional[str]:
    """The entry that `path` names, or one beside it whose name differs in
    case alone (DOS writes a new file's name in upper case), or None."""
    if os.path.lexists(path):
        return path
    folder, name = os.path.split(path)
    try:
        names = os.listdir(folder)
    except OSError:
        return None
    same = [n for n in names if n.lower() == name.lower()]
    return os.path.join(folder, same[0]) if same else None


def identities(case: Case, layout: Layout) -> Dict[str, Optional[Tuple[int, int]]]:
    """The inode and modification time (ns) of each file of the case's
    `kept` and `replaced`; None for one that is not there."""
    result = {}
    for path in case.kept + case.replaced:
        found = found_regardless_of_case(layout.host(path))
        st = os.lstat(found) if found else None
        result[path] = (st.st_ino, st.st_mtime_ns) if st else None
    return result


def moved(case: Case, before: Dict[str, Optional[Tuple[int, int]]],
          after: Dict[str, Optional[Tuple[int, int]]], attributes: bool = True) -> List[str]:
    """What of the case's `kept` moved, and what of its `replaced` stayed;
    `attributes` False for a host that keeps no DOS attributes."""
    problems = []
    alike = [] if attributes else case.by_attributes
    for path in case.kept + alike:
        if after[path] is None or after[path] != before[path]:
            problems.append("%s: not left in place (inode and time %s, built %s)"
                            % (path, after[path], before[path]))
    for path in (p for p in case.replaced if p not in alike):
        if after[path] is None or after[path] == before[path]:
            problems.append("%s: not replaced (inode and time %s)" % (path, after[path]))
    return problems


class Runner:
    """Runs the program on one case.  Subclasses give start()."""
    name = "program"

    def start(self, cwd: str, args: Sequence[str]) -> Tuple[int, bytes]:
        raise NotImplementedError

    def run_case(self, case: Case, layout: Layout) -> Outcome:
        build(case, layout)
        try:
            built = identities(case, layout)
            runs = []
            for run in case.runs:
                status, output = self.start(layout.host(run.cwd), run.args)
                runs.append(RunResult(run, status, output))
            return Outcome(runs, snapshot(layout), moved(case, built, identities(case, layout)))
        finally:
            unmount_under(layout.tree)


class CommandRunner(Runner):
    """A program started as a host process, through a runner command such as
    wine, with HOME a folder of its own (and env, if given, in place of this
    process's environment) and no standard input."""

    def __init__(self, name: str, program: str, prefix: Sequence[str], home: str,
                 env: Optional[Dict[str, str]] = None):
        self.name = name
        self.command = list(prefix) + [program]
        self.env = dict(os.environ if env is None else env, HOME=home)

    def start(self, cwd, args):
        done = subprocess.run(["timeout", str(RUN_TIMEOUT)] + self.command + list(args),
                              cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE)
        return done.returncode, done.stdout


# --- comparing

@dataclass(frozen=True)
class Rules:
    """What is compared.  A host that keeps less than Linux and Windows do
    (MS-DOS under DOSBox) leaves out what it cannot keep."""
    fold_case: bool = False              # file names compared regardless of case
    attributes: bool = True              # DOS attributes compared
    status_levels: Optional[int] = None  # statuses of this and above read as one
    console: bool = True                 # standard output compared
    batched: bool = False                # Case.batched_console


def comparable_files(files: Dict[str, FileState], rules: Rules,
                     differences: List[str]) -> Dict[str, FileState]:
    result = {}
    for key, state in files.items():
        name = key.lower() if rules.fold_case else key
        # Linux writes descript.ion in lower case always; Windows and MS-DOS
        # keep the spelling of an old one: the hosts differ there by design.
        if os.path.basename(name).lower() == "descript.ion":
            name = os.path.join(os.path.dirname(name), "descript.ion")
        if name in result:
            differences.append("%s: two entries of that name regardless of case" % key)
        if not rules.attributes:
            state = FileState(state.kind, state.mode, state.data, None)
        result[name] = state
    return result


# The messages an area gives as it is met, which a batch's reports may
# follow (Case.batched_console).
MET_AT_ONCE = (b"Can't find or open ", b"Error opening ", b"Error reading ")


def same_batched_console(first: bytes, second: bytes) -> bool:
    a, b = first.split(b"\n"), second.split(b"\n")
    reports = [[line for line in lines if not line.startswith(MET_AT_ONCE)] for lines in (a, b)]
    return sorted(a) == sorted(b) and reports[0] == reports[1]


def compare(reference: Outcome, other: Outcome, rules: Rules = Rules()) -> List[str]:
    """What differs, one line each; [] when the two left the same.  The
    console's CR LF is read as LF on both sides."""
    def status(value: int) -> int:
        return value if rules.status_levels is None else min(value, rules.status_levels)

    differences = []
    for a, b in zip(reference.runs, other.runs):
        what = "run in %s with %s" % (a.run.cwd or ".", " ".join(a.run.args) or "no arguments")
        if status(a.status) != status(b.status):
            differences.append("%s: exit status %d, not %d" % (what, b.status, a.status))
        first, second = (r.output.replace(b"\r\n", b"\n") for r in (a, b))
        if rules.console and rules.batched and same_batched_console(first, second):
            continue
        if rules.console and first != second:
            differences.append("%s: standard output differs:\n--- reference\n%s--- other\n%s"
                               % (what, first.decode("latin-1"), second.decode("latin-1")))
    if len(reference.runs) != len(other.runs):
        differences.append("%d runs, not %d" % (len(other.runs), len(reference.runs)))
    left = comparable_files(reference.files, rules, differences)
    right = comparable_files(other.files, rules, differences)
    for key in sorted(set(left) | set(right)):
        a, b = left.get(key), right.get(key)
        if a is None or b is None:
            differences.append("%s: only %s leaves it" % (key, "reference" if b is None else "other"))
        elif a != b:
            differences.append("%s: %s, not %s" % (key, b.describe(), a.describe()))
    return differences


def descriptions(outcome: Outcome) -> int:
    return sum(1 for key, state in outcome.files.items()
               if os.path.basename(key).lower() == "descript.ion" and state.data is not None)


def missing_real_data(case: Case) -> Optional[str]:
    for path in case.real_files:
        if not os.path.isfile(path):
            return "no real data at %s (no %s there)" % (os.path.dirname(path),
                                                          os.path.basename(path))
    return None


def skip_reason(case: Case, can_mount: bool, log=print) -> Tuple[Optional[str], int]:
    """Why the case cannot run here (None if it can), and 1 if that counts
    as a failure: missing real data where CI is "true"."""
    missing = missing_real_data(case)
    if missing:
        if os.environ.get("CI") == "true":
            log("FAILED %s: %s, and CI=true needs the real data" % (case.name, missing))
            return missing, 1
        log("skipped %s: %s" % (case.name, missing))
        return missing, 0
    if any(isinstance(e, Tmpfs) for e in case.entries) and not can_mount:
        log("skipped %s: no tmpfs can be mounted here" % case.name)
        return "no tmpfs", 0
    no_fat = cannot_mount_fat() if any(isinstance(e, FatImage) for e in case.entries) else None
    if no_fat:
        if os.environ.get("CI") == "true":
            log("FAILED %s: %s, and CI=true has fusefat and root" % (case.name, no_fat))
            return no_fat, 1
        log("skipped %s: %s" % (case.name, no_fat))
        return no_fat, 0
    return None, 0


def report(case: Case, first: Outcome, second: Outcome, reference: Runner, other: Runner,
           rules: Rules = Rules(), log=print) -> bool:
    """Logs the case's line and its differences; True if it failed."""
    if not case.same_console:
        rules = Rules(rules.fold_case, rules.attributes, rules.status_levels, console=False)
    elif case.batched_console:
        rules = Rules(rules.fold_case, rules.attributes, rules.status_levels, rules.console,
                      batched=True)
    differences = compare(first, second, rules)
    differences += ["%s: %s" % (reference.name, line) for line in first.moved]
    differences += ["%s: %s" % (other.name, line) for line in second.moved]
    for path in case.written:
        state = first.files.get(path)
        if state is None or state.data is None:
            differences.append("%s: %s left no such file" % (path, reference.name))
    if differences:
        log("FAILED %s (%s against %s):" % (case.name, other.name, reference.name))
        for line in differences:
            log("  " + line)
    else:
        log("same   %s (%d runs)" % (case.name, len(case.runs)))
    return bool(differences)


def report_alone(case: Case, outcome: Outcome, reference: Runner, log=print) -> bool:
    """The line of a case that the reference build runs alone: it must
    leave `written`, and nothing of `gone`.  True if it failed."""
    problems = ["%s: %s" % (reference.name, line) for line in outcome.moved]
    for path in case.written:
        state = outcome.files.get(path)
        if state is None or state.data is None:
            problems.append("%s: %s left no such file" % (path, reference.name))
    for path in case.gone:
        if path in outcome.files:
            problems.append("%s: %s left it" % (path, reference.name))
    if problems:
        log("FAILED %s (%s alone):" % (case.name, reference.name))
        for line in problems:
            log("  " + line)
    else:
        log("alone  %s (%d runs; %s)" % (case.name, len(case.runs), case.reference_alone))
    return bool(problems)


def differential(all_cases: List[Case], reference: Runner, other: Runner, layout: Layout,
                 can_mount: bool, log=print) -> int:
    """Runs every case through both runners; returns the number that failed."""
    failures = compared = ran = 0
    for case in all_cases:
        reason, failed = skip_reason(case, can_mount, log)
        failures += failed
        if reason:
            continue
        first = reference.run_case(case, layout)
        ran += 1
        compared += descriptions(first)
        if case.reference_alone:
            failures += report_alone(case, first, reference, log)
            continue
        second = other.run_case(case, layout)
        failures += report(case, first, second, reference, other, log=log)
    log("differential: %d cases run, %d DESCRIPT.ION files compared, %d failed"
        % (ran, compared, failures))
    return failures


def dos_view(host_path: str) -> str:
    """The DOS view of a host path on Z:, the whole file system."""
    return "Z:" + host_path.replace("/", "\\")


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--reference", required=True, help="the Linux build")
    ap.add_argument("--other", required=True, help="the build to compare with it")
    ap.add_argument("--other-runner", default="", help="the command that runs it, e.g. wine")
    ap.add_argument("--realdata", default=None)
    args = ap.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    realdata = args.realdata or os.path.join(here, "..", "..", "shared", "realdata")
    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        raise SystemExit("differential: WINEPREFIX names no Wine prefix")
    # Short, so that the printed paths stay within what the program takes.
    base = tempfile.mkdtemp(prefix="bbd-", dir="/tmp")
    tree = os.path.join(base, "t")
    # C:\bbd, an area on another drive: the Wine prefix's drive C.
    layout = Layout(tree, os.path.join(prefix, "drive_c", "bbd"), dos_view(tree), prefix=prefix,
                    c_root=os.path.join(prefix, "drive_c"))
    home = os.path.join(base, "home")
    os.makedirs(home)
    try:
        reference = CommandRunner("linux", os.path.abspath(args.reference), [], home)
        other = CommandRunner("windows", os.path.abspath(args.other),
                              args.other_runner.split(), home)
        failures = differential(cases(layout, os.path.abspath(realdata)), reference, other,
                                layout, can_mount_tmpfs(base))
    finally:
        clean_up(layout)
        for root in (layout.tree, layout.c_dir):
            unmount_under(root)
            make_writable_and_remove(root)
        shutil.rmtree(base, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
