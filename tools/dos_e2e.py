#!/usr/bin/env python3
"""blurbit.exe for MS-DOS under DOSBox against the Linux build.

    dos_e2e.py LINUX_BLURBIT DOS_BLURBIT_EXE WORK_DIR [REALDATA_DIR]

The fixtures are tools/differential.py's: Cases, built by its build(), read
back by its snapshot() and compared by its compare().  The cases are the
shared ones that a DOS drive can hold (less a run whose arguments hold "<",
">" or "|", which a batch file takes for a redirection; the tree that /r
walks among them, its folders 8.3 names in upper case, so that both builds
walk them in the same order), and DOS-only ones: a FAT image for a
read-only and a hidden DESCRIPT.ION, deep paths, a long command tail, 256
areas and one more, area files that are none, the real AREA.DAT files with
the C:\\ paths they were compiled from, the real FAREA.DAT files with DOS
paths, a CD-ROM's real list with size and date columns (/d), /k at the
sizes of its name table, command lines as 4DOS passes them (tail_test.exe
starts the program with a tail of its choosing, CMDLINE set by the batch
file), a log on a full disk, faults while a DESCRIPT.ION is replaced
(break_test.exe: Ctrl-C, a failing commit, a second node), and what the
DOS build keeps outside its data segment and reads in blocks: /k at 41 and
1,000 old entries, and at 5,000, beyond its room, refused; /m /k, an area
of 2,000 files and one of more than the names' room holds, hidden and
system files, a list of many blocks.  far_memory_test.exe (built beside
blurbit.exe) checks the far room's functions in the memory that DOS gives,
and directory_listing_test.exe the walk's listing of subdirectories, read
into the far room and, with no room, searched step by step, on a FAT image
whose directory keeps the shuffled order its entries were made in.
unpack_test.exe runs the MS-DOS host's side of /z (the sysop's unpackers
through int 21h 4Bh, which blurbit.exe has no room for yet): what each
child's answer comes to, its folder, its handles, the memory lent to it,
Ctrl-C while it runs (UNPACK_RUNS); and, through test_unpacker.exe on PATH,
a folder of stored ZIP, ARJ and LHA archives described as the Linux
build's /a /z describes them.
test_unpacker.exe, the unpacker that the tests of /z name, is checked
alone: it extracts FILE_ID.DIZ from stored ZIP, ARJ and LHA archives, and
its modes end with the status they say, and it reports how much memory DOS
leaves a program that it starts.

Some runs have an outcome of their own instead of the Linux build's: the
Ctrl-C and fault runs (CtrlC, FaultRun: a status and the tree as built but
for what the run names), and those that the DOS build alone refuses at a
limit of its own (Refused: a status, a message and the tree as built).

Each case has a drive of its own, its tree at the drive's root, seen by
both builds through the same letter: in DOSBox a mounted host directory, or
a FAT floppy image for a case with a read-only file or a full disk; for the
Linux build a drive of a Wine-style prefix (dosdevices/x:).

  A:  a FAT floppy image: a case with a read-only file, the attributes set
      by mattrib.  DOSBox keeps no attributes on a host directory, but
      reports them from an image.  On Linux a directory with the file's
      mode (and a hidden file's user.DOSATTRIB).
  B:  a full disk: a FAT floppy image filled up but for four clusters; a
      64 KiB tmpfs on Linux.  Skipped (and said so) where no tmpfs can be
      mounted.
  C:  the real AREA.DAT files' areas, at the paths the files name.
  D:  blurbit.exe, break_test.exe, the batch file and what the runs wrote.
  E:  faults while a DESCRIPT.ION is replaced, by break_test.exe (built
      beside blurbit.exe), DOS only: Ctrl-C must end the run with status 3
      and leave the old file, or none; a failing commit and a second node
      must leave the old file whole and no temporary file.
  F: and on: the other cases, a host directory each, or a FAT image for
      the ones that need one: a root directory with one entry free, a log
      on a disk with one cluster free.

The real FAREA.DAT files with DOS paths name drives C, D, E and G as they
stand: that case has the four drives to itself, as folders of its tree,
in a DOSBox start of its own with the tools on T:, and a drive table of
its own for the Linux build.

DOSBox starts once for all the runs but those on an image that the runs
write and those on drives of their own (see DosboxRunner.run_cases), and a
batch file runs them one after the other, writing each run's exit status
with IF ERRORLEVEL.

What is compared, and what DOS cannot keep (differential.Rules):
  - standard output, with the console's CR LF read as LF on both sides;
  - the exit status, as far as IF ERRORLEVEL tells it: 0 to 3, and 4 for
    4 and above;
  - every file and directory left behind: kind, mode and bytes, by name
    regardless of case (DOS names are upper case on the host);
  - the inode and time of the old DESCRIPT.IONs that a case names as left
    in place (or replaced), against those they were built with; one that
    differs from the new file in its attributes alone stays in place here;
  - not the DOS attributes (the hidden bit): DOSBox keeps none, neither on
    a host directory nor on an image (setting them succeeds and changes
    nothing).  A read-only file on an image comes back with no write bit,
    as the Linux build's has.
FILLER.BIN, the file that fills the DOS floppy, and LOG.TXT, the log on a
full disk (DOS fills its free cluster; Linux writes to /dev/full), exist
only there and are left out.
"""

import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field, replace
from typing import Dict, List, Optional, Tuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import area_dat  # noqa: E402
import differential  # noqa: E402
import farea_dat  # noqa: E402
from area_dat import Area  # noqa: E402
from differential import (Case, Copy, Dir, File, Layout, Outcome, Run,  # noqa: E402
                          RunResult, Tmpfs, basic_area, old_description)

RULES = differential.Rules(fold_case=True, attributes=False, status_levels=4)


# --- the DOS-only fixtures: each case's tree lies at the root of its drive

@dataclass
class Drives(Case):
    """A case on drives of its own: its tree holds a folder for each of
    `letters` ("C/MAX/..."), and a run's folder starts with its drive
    ("C" is C:\\).  DOSBox runs it in a start of its own, the Linux build
    with a drive table of its own.  A letter of `aliases` shows a folder of
    another's instead ("Q": "P/BBS" is Q:\\ on P:\\BBS), as a second
    DOSBox mount of one host folder does."""
    letters: str = "CDEG"
    aliases: Dict[str, str] = field(default_factory=dict)

    def folder(self, letter: str) -> str:
        """The folder of the case's tree that drive `letter` shows."""
        return self.aliases.get(letter, letter)


@dataclass
class CtrlC(Case):
    """Runs break_test.exe instead of the program, with a fault and the path
    it is to replace: each run (a FaultRun) must end with its status and
    leave the tree as built but for what it names."""


@dataclass
class FaultRun(Run):
    status: int = 3
    # What the run leaves unlike the tree as built: a file's new bytes, or
    # None for one that goes.
    leaves: Dict[str, Optional[bytes]] = field(default_factory=dict)
    # What it writes to standard output (a file there, as "> LOG" makes it).
    output: bytes = b""


@dataclass
class Refused(Case):
    """Runs that the DOS build alone refuses, at a limit that the Linux build
    does not have: each must end with `status`, say its line of `messages`
    in its standard output, and leave the tree as built.  On a FAT image of
    its own when `image` is set."""
    status: int = 2
    messages: List[str] = field(default_factory=list)
    image: bool = False


@dataclass
class TailRun(Run):
    """A run started by tail_test.exe with `tail` as its command tail (127
    characters at most; a CR follows where it fits), and CMDLINE set to
    `cmdline` meanwhile where it is not None.  The Linux build runs with
    `args`: what the DOS build must make of it."""
    tail: str = ""
    cmdline: Optional[str] = None
    # The PSP's length byte, where it is not the tail's length: 4DOS puts
    # a longer line's length there modulo 256.
    length: Optional[int] = None
    # Where not None, the run has little memory: DOS has free what the
    # program's load takes, and about this many bytes more for its far room
    # (tail_test.exe takes the rest before the start).
    far_room: Optional[int] = None


@dataclass
class FullLog(Case):
    """Runs whose standard output goes to LOG.TXT on a disk with one cluster
    free, as a Maximus event writes its log: on Linux to /dev/full.  The
    log's bytes are not compared (DOS fills the cluster first)."""


def drive_path(root: str, path: str) -> str:
    """A case's path ("a/b") as DOS names it on the case's drive ("F:")."""
    return root + "\\" + path.replace("/", "\\").upper()


def switch_case(root: str) -> Case:
    # The line rules, with each switch, each in an area of its own; help, bad
    # switches, words too long for their fields, and a command tail of 120
    # characters (127 at most), whose last word counts; command lines as
    # 4DOS passes them (long_line_runs).
    entries, runs = [], []
    for name, args in [("BASIC", []), ("STRIP", ["/s"]), ("KEEP", ["/l", "/n"]),
                       ("BRACE", ["/s", "/c{"]), ("PAREN", ["-S", "-C("])]:
        entries += basic_area(name)
        runs.append(Run(name, args))
    tail = ("/s /l /n /c{ /xQRST " * 5 + "/s /l /n /xQRST /c(").split()
    for args in [["/?"], ["-?"], ["HELP"], ["/cx"], ["/q"], ["/xABCDEFGHIJ"],
                 ["/fC:\\" + "D\\" * 37 + "AREA.DAT"], tail]:
        runs.append(Run("BASIC", args))
    for run in long_line_runs():
        entries += basic_area(run.cwd)
        runs.append(run)
    return Case("dos-switches", entries, runs)


def old_description_case(root: str) -> Case:
    # The last run's DESCRIPT.ION, replaced twice; a lower-case one too; /k
    # at the sizes of its name table (keep_sizes).
    entries, runs = keep_sizes()
    return Case("dos-old", basic_area("OLD") + [old_description("OLD/DESCRIPT.ION")]
                + basic_area("LOWER") + [old_description("LOWER/descript.ion")] + entries,
                [Run("OLD"), Run("OLD", ["/s"]), Run("LOWER")] + runs)


def no_list_case(root: str) -> Case:
    # No list, a directory where the list should be, and the drive's root.
    return Case("dos-no-list", [Dir("NOLIST"), Dir("LISTDIR/FILES.BBS")],
                [Run("NOLIST"), Run("LISTDIR"), Run("")])


def names_case(root: str) -> Case:
    # Names that the directory index must not take for names of the area's
    # own directory, once it has read that directory: a subfolder's files,
    # one of them absent, in either case and after either separator, and
    # a name found only in the subfolder; and the area's names in another
    # case.
    text = (b"HERE.ZIP In the area\r\nOTHER.ZIP In the area too\r\n"
            b"here.zip The same, in lower case\r\nSUB\\IN.ZIP In its subfolder\r\n"
            b"SUB\\OUT.ZIP Not in its subfolder\r\nsub\\in.zip The same, in lower case\r\n"
            b"SUB\\DEEP\\X.ZIP Two folders down\r\nIN.ZIP Only in the subfolder\r\n"
            b"SUB/IN.ZIP After a slash\r\nSUB Its folder\r\n")
    files = ["NAMES/HERE.ZIP", "NAMES/OTHER.ZIP", "NAMES/SUB/IN.ZIP", "NAMES/SUB/DEEP/X.ZIP"]
    return Case("dos-names", [File(name) for name in files] + [File("NAMES/FILES.BBS", text)],
                [Run("NAMES"), Run("NAMES", ["/k"])])


def long_list_case(root: str) -> Case:
    # Longer than one buffer of either build (256 KiB on Linux, 12 KiB on
    # DOS), lines of every length up to past the longest kept.
    lines = b"".join(b"F%07d.ZIP /b [%d] Description number %d of a long list" % (i, i % 50, i)
                     + b" padded" * (i % 40) + b"\r\n" for i in range(3000))
    return Case("dos-long-list", [File("LONG/FILES.BBS", lines)]
                + [File("LONG/F%07d.ZIP" % i) for i in range(0, 3000, 7)],
                [Run("LONG"), Run("LONG", ["/s", "/n"])])


def area_file_case(root: str) -> Case:
    # Areas on this drive with lists here and elsewhere, a missing
    # directory, a message-only area, an excluded drive, a lower-case path.
    at = root + "\\AREAS\\"
    records = [Area("One", at + "ONE\\"), Area("Messages"),
               Area("Two", at + "TWO\\", at + "LISTS\\TWO.BBS"), Area("Missing", at + "GONE\\"),
               Area("Floppy", "Q:\\FILES\\"), Area("ALongAreaName", at.lower() + "one\\")]
    return Case("dos-areas", basic_area("AREAS/ONE") + basic_area("AREAS/TWO")
                + [File("AREAS/LISTS/TWO.BBS", b"EDITOR.ZIP From a list kept elsewhere\r\n"),
                   File("AREAS/AREA.DAT", area_dat.area_file(records))],
                [Run("", ["/f" + at + "AREA.DAT"]), Run("AREAS", ["/fAREA.DAT", "/xQ", "/s"])])


def shared_directory_case(root: str) -> Case:
    # Areas of one directory, by the same path and in lower case: one
    # DESCRIPT.ION from their lists in record order, each list once.
    entries = differential.shared_directory_areas(root + "\\", root.lower() + "\\")
    return Case("dos-shared-directory", upper_folders(Case("", entries, [])).entries,
                [Run("", ["/fAREA.DAT"]), Run("", ["/fAREA.DAT", "/v", "/k"]),
                 Run("", ["/fODD.DAT", "/v"])])


def many_areas_case(root: str) -> Case:
    # 256 areas, and one more.
    entries, records = [], []
    for i in range(257):
        entries += [File("MANY/A%03d/FILES.BBS" % i, b"F.ZIP Area %d\r\nG.ZIP missing\r\n" % i),
                    File("MANY/A%03d/F.ZIP" % i)]
        records.append(Area("Area%03d" % i, drive_path(root, "MANY/A%03d/" % i)))
        if i % 50 == 0:
            records.append(Area("Msg%03d" % i))
    entries += [File("MANY/AREA256.DAT", area_dat.area_file(records[:-1])),
                File("MANY/AREA257.DAT", area_dat.area_file(records))]
    return Case("dos-256-areas", entries,
                [Run("", ["/f" + drive_path(root, "MANY/AREA256.DAT")]),
                 Run("", ["/f" + drive_path(root, "MANY/AREA257.DAT"), "/s"])])


def deep_path_case(root: str) -> Case:
    # Areas whose directories take 50 to 72 characters: DOS's own limit on
    # a path is about 64, the program's 79 with the list's name.
    entries, records = [], []
    for length in [50, 60, 63, 64, 65, 66, 67, 68, 70, 71, 72]:
        rest = length - len(root + "\\DEEP\\")
        full = (rest - 2) // 8
        folder = "DEEP/" + "DDDDDDD/" * full + "E" * (rest - 8 * full - 1)
        entries += basic_area(folder)
        records.append(Area("Deep%d" % length, drive_path(root, folder) + "\\"))
    entries.append(File("DEEP/AREA.DAT", area_dat.area_file(records)))
    return Case("dos-deep-paths", entries, [Run("", ["/f" + drive_path(root, "DEEP/AREA.DAT")])])


def not_area_case(root: str) -> Case:
    # Area files that are none: a list, an empty file, three bytes, a record
    # length too short for the fields, a directory, nothing at all.
    basic = drive_path(root, "BASIC") + "\\"
    entries = basic_area("BASIC") + [
        File("NOTAREA/EMPTY.DAT"), File("NOTAREA/SHORT.DAT", b"ADA"),
        File("NOTAREA/LENGTH.DAT", area_dat.record(Area("Short", basic), length_field=100))]
    return Case("dos-not-area", entries,
                [Run("", ["/f" + drive_path(root, path)])
                 for path in ["BASIC/FILES.BBS", "NOTAREA/EMPTY.DAT", "NOTAREA/SHORT.DAT",
                              "NOTAREA/LENGTH.DAT", "NOTAREA", "NOTAREA/NONE.DAT"]])


REAL_AREA_FILES = [("small", "SMALL.DAT"), ("small_fwdslash", "SMALLFWD.DAT"),
                   ("large", "LARGE.DAT")]


def real_area_case(realdata: str) -> Case:
    # The real AREA.DAT files, their paths turned into the C:\ paths they
    # were compiled from, and the areas they name (some of them missing).
    real_files = [os.path.join(realdata, "maximus", kind, "AREA.DAT")
                  for kind, _ in REAL_AREA_FILES]
    entries, runs = [], []
    if all(os.path.isfile(path) for path in real_files):
        for path, (_, name) in zip(real_files, REAL_AREA_FILES):
            areas = read_real_areas(path)
            entries.append(File("REAL/" + name, area_dat.area_file(areas)))
            for n, area in enumerate(areas):
                if area.directory and n % 3 != 2:
                    entries += basic_area(case_path(area.directory))
                if area.list and n % 2 == 0:
                    entries.append(File(case_path(area.list),
                                        b"EDITOR.ZIP From the area's own list\r\n"))
            runs += [Run("", ["/fC:\\REAL\\" + name]),
                     Run("", ["/fC:\\REAL\\" + name, "/s", "/xQ"])]
    return Case("dos-realdata", dedupe(entries), runs, real_files=real_files)


def farea_case(realdata: str) -> Case:
    # The real FAREA.DAT files with DOS paths as they stand: dos/ on drives
    # C, D, E and G, and the sample areas of Maximus and of its Unix port,
    # relative to C:\\.  (The other Unix files name absolute host paths,
    # which the Linux build takes from the host's root.)  Files of
    # our own: a Watcom build's 8-byte overrides, the other byte order, and
    # download paths without their backslash in both kinds of file, beside
    # the list that DOS would find for "UPLOADFILES.BBS" cut to 8.3.
    folder = os.path.join(realdata, "maximus3")
    real = {name: os.path.join(folder, *name.split("/"))
            for name in ("dos/farea.dat", "dos/farea.idx", "sample/farea.dat", "sample/farea.idx",
                         "sample-unix/farea.dat", "sample-unix/farea.idx")}
    entries = [Copy("C/MAX/FAREA.DAT", real["dos/farea.dat"]),
               Copy("C/MAX/FAREA.IDX", real["dos/farea.idx"]),
               Copy("C/SAMPLE/FAREA.DAT", real["sample/farea.dat"]),
               Copy("C/SAMPLE/FAREA.IDX", real["sample/farea.idx"]),
               Copy("C/SAMPLEU/FAREA.DAT", real["sample-unix/farea.dat"]),
               Copy("C/SAMPLEU/FAREA.IDX", real["sample-unix/farea.idx"]),
               File("C/MAX/MISC/PROGDIV", b"The division's display file: no list\r\n")]
    written = []

    def on_drive(path: str) -> str:
        if path.startswith("@C:/"):
            return "C/" + path[4:]
        return path[0].upper() + path[1:]
    for area, list_path, name in differential.DOS_FAREA_AREAS:
        entries += differential.farea_area(on_drive(area), on_drive(list_path), name)
        written.append("tree/" + on_drive(area) + "/descript.ion")
    for area in ("FILE/UNCHECK", "FILE/NEWUP", "FILE/UTIL", "FILE/MAX"):
        entries += differential.farea_area("C/" + area, "C/" + area + "/FILES.BBS",
                                           area[5:] + ".ZIP")
        written.append("tree/C/" + area + "/descript.ion")
    # The Unix port's sample areas: relative paths with "/", which DOS
    # takes as "\\".
    for area in ("SPOOL/FILE/UNCHECK", "SPOOL/FILE/NEWUP", "SPOOL/FILE/UTIL"):
        entries += differential.farea_area("C/" + area, "C/" + area + "/files.bbs",
                                           area[11:] + ".ZIP")
        written.append("tree/C/" + area + "/descript.ion")
    ours = [farea_dat.Area("Upload", "C:\\BBS\\FILE\\UPLOAD"),
            farea_dat.Area("Prog", "", "C:\\MAX\\MISC\\PROGDIV", farea_dat.DIVISION_BEGIN),
            farea_dat.Area("Incoming", "C:\\BBS\\FILE\\INCOMING/", "C:\\LISTS\\IN.BBS", 0, 2),
            farea_dat.Area("", "", "", farea_dat.DIVISION_END),
            farea_dat.Area("Games", "D:\\FILES\\GAMES\\/", "", 0, 1)]
    watcom = farea_dat.farea_file(ours, override_size=8)
    big = farea_dat.farea_file(ours, big_endian=True)
    entries += [File("C/BBS/FAREA.DAT", farea_dat.farea_file(ours)[0]),
                File("C/BBS/WATCOM.DAT", watcom[0]), File("C/BBS/WATCOM.IDX", watcom[1]),
                File("C/BBS/NOINDEX.DAT", watcom[0]),
                File("C/BBS/BIG.DAT", big[0]), File("C/BBS/BIG.IDX", big[1]),
                # Overrides of more than 64 KiB, in a record between two
                # others: their length takes 32 bits, on DOS too.
                File("C/BBS/MANYOVR.DAT", farea_dat.farea_file(
                    [ours[0], ours[4]._replace(overrides=6000), ours[2]])[0]),
                File("C/BBS/AREA.DAT", area_dat.area_file([
                    Area("Upload", "C:\\BBS\\FILE\\UPLOAD"),
                    Area("Incoming", "C:\\BBS\\FILE\\INCOMING", "C:\\LISTS\\IN.BBS")])),
                File("C/BBS/FILE/UPLOADFI.BBS", b"DECOY.ZIP In the parent directory\r\n"),
                File("C/BBS/FILE/DECOY.ZIP")]
    entries += differential.farea_area("C/BBS/FILE/UPLOAD", "C/BBS/FILE/UPLOAD/FILES.BBS", "UP.ZIP")
    entries += differential.farea_area("C/BBS/FILE/INCOMING", "C/LISTS/IN.BBS", "IN.ZIP")
    written += ["tree/C/BBS/FILE/UPLOAD/descript.ion", "tree/C/BBS/FILE/INCOMING/descript.ion"]
    # Each run in C:\\, where Maximus runs.
    runs = [Run("C", ["/fC:\\MAX\\FAREA.DAT"]), Run("C", ["/fC:\\MAX\\FAREA.DAT", "/xG", "/s"]),
            Run("C", ["/fC:\\SAMPLE\\FAREA.DAT"]), Run("C", ["/fC:\\SAMPLEU\\FAREA.DAT"]),
            Run("C", ["/v", "/fC:\\MAX\\FAREA.DAT"])]
    runs += [Run("C", ["/fC:\\BBS\\" + name]) for name in
             ("AREA.DAT", "FAREA.DAT", "WATCOM.DAT", "NOINDEX.DAT", "BIG.DAT", "MANYOVR.DAT")]
    return Drives("dos-farea", entries, runs, real_files=list(real.values()), written=written)


def two_mounts_case() -> Case:
    # Drives that show one folder, as two DOSBox mounts of it do: Q: is
    # P:, R: is P:\\BBS.  Areas of one folder through two of them are
    # converted together, as through one drive: one DESCRIPT.ION from
    # both lists (Linux and Wine tell by the folder's inode).  Folders of
    # the same last name that are not one (P:\\OTHER\\X and R:\\X) stay
    # apart, and no probe file is left anywhere.
    entries = (differential.farea_area("P/BBS/X", "P/BBS/X/FILES.BBS", "ONE.ZIP")
               + differential.farea_area("P/BBS/X", "P/LISTS/TWO.BBS", "TWO.ZIP")
               + differential.farea_area("P/OTHER/X", "P/OTHER/X/FILES.BBS", "OWN.ZIP")
               + differential.farea_area("P/BBS/Y", "P/BBS/Y/FILES.BBS", "WHY.ZIP"))
    entries.append(File("P/BBS/X/DESCRIPT.ION", b"TYPED.TXT Typed by hand\r\n"))
    entries.append(File("P/BBS/X/TYPED.TXT"))
    entries.append(File("P/AREA.DAT", area_dat.area_file([
        Area("First", "P:\\BBS\\X\\"),
        Area("Other", "P:\\OTHER\\X\\"),
        Area("Second", "Q:\\BBS\\X\\", "P:\\LISTS\\TWO.BBS"),
        Area("Third", "R:\\X\\"),
        Area("Why", "R:\\Y\\"),
        Area("WhyAgain", "Q:\\BBS\\Y\\")])))
    return Drives("dos-two-mounts", entries,
                  [Run("P", ["/fP:\\AREA.DAT"]), Run("P", ["/fP:\\AREA.DAT", "/v", "/k"])],
                  letters="PQR", aliases={"Q": "P", "R": "P/BBS"})


def readers_case(root: str) -> Case:
    # Today's readers: continuation lines, UTF-8 from CP866 with the names
    # as the disk spells them, and what an old DESCRIPT.ION holds kept (one
    # small enough for the room the DOS build has).
    text = (b"4DOSUTIL.ZIP 12/15/2010 06:34 PM  11258 Bytes\r\n"
            b"             | Utilities for 4DOS\r\n"
            b"             +  and batch files  \r\n"
            b"game.arj /t \x8f\xe0\xa8\xa2\xa5\xe2 game\r\n"
            b"\tTABBED continuation\r\n"
            b"MISSING.ZIP Not here\r\n"
            b"   | continues a missing file\r\n"
            b"TABBED.TXT\t/t\tA tab after the name\r\n"
            b" |\tand after the marker\r\n")
    entries = []
    for folder in ("READERS", "KEEPOLD"):
        entries += [File(folder + "/FILES.BBS", text)]
        entries += [File(folder + "/" + name)
                    for name in ("4DOSUTIL.ZIP", "GAME.ARJ", "TYPED.TXT", "TABBED.TXT")]
    entries.append(File("KEEPOLD/DESCRIPT.ION",
                        b"GAME.ARJ old\x04\x01data\r\nTYPED.TXT Typed by hand \x82\r\n"
                        b"GONE.ZIP gone\r\n"))
    return Case("dos-readers", entries,
                [Run("READERS", ["/m"]), Run("READERS", ["/u866", "/m"]), Run("READERS", ["/u1250"]),
                 Run("KEEPOLD", ["/k"]), Run("KEEPOLD", ["/k", "/m", "/u866"]),
                 Run("KEEPOLD", ["/k", "/u"]), Run("READERS", ["/m", "/v"]),
                 Run("KEEPOLD", ["/k", "/m", "/v"])])


def real_list_case(realdata: str) -> Case:
    # The real list of a document collection, beside its entries.
    folder = os.path.join(realdata, "superhackerdocs")
    real_files = [os.path.join(folder, n) for n in ("FILES.BBS", "entries.tsv")]
    have = all(os.path.isfile(p) for p in real_files)
    return Case("dos-superhackerdocs", differential.real_list_entries(folder) if have else [],
                [Run("area"), Run("area", ["/s"]), Run("area", ["/u866"])],
                real_files=real_files)


def columns_case(realdata: str) -> Case:
    # A CD-ROM's list with a size and a date column before each text (/d).
    path = os.path.join(realdata, "lists", "expanding_your_bbs-david_wolfe-1995.bbs")
    # Its own folder, so that it can share a drive with the other real list.
    return Case("dos-expanding-your-bbs", differential.real_columns_list(path, "columns"),
                [Run("columns", ["/d"]), Run("columns", ["/m", "/d", "/v"]),
                 Run("columns", ["/m"])],
                real_files=[path])


def floppy_case(root: str) -> Case:
    # A read-only DESCRIPT.ION: refused, kept.  A hidden one, replaced twice.
    # Hidden and system files that a list names, found by the directory's
    # one reading.
    attributes = [File("ATTRS/FILES.BBS", b"".join(b"%s Listed %d\r\n" % (n, i) for i, n in enumerate(
        [b"PLAIN%d.ZIP" % i for i in range(8)] + [b"HIDDEN.ZIP", b"SYSTEM.ZIP", b"BOTH.ZIP",
                                                  b"hidden.zip", b"GONE.ZIP"]))),
                  File("ATTRS/HIDDEN.ZIP", attributes="0x2"), File("ATTRS/SYSTEM.ZIP", attributes="0x4"),
                  File("ATTRS/BOTH.ZIP", attributes="0x6")]
    attributes += [File("ATTRS/PLAIN%d.ZIP" % i) for i in range(8)]
    return Case("dos-read-only-hidden",
                basic_area("") + [old_description("DESCRIPT.ION", mode=0o444)]
                + basic_area("HIDDEN") + [old_description("HIDDEN/DESCRIPT.ION", attributes="0x2")]
                + attributes,
                [Run(""), Run("", ["/v"]), Run("HIDDEN"), Run("HIDDEN", ["/s"]), Run("ATTRS")])


def dos_old_entries() -> int:
    """The most entries of an old DESCRIPT.ION that the DOS build keeps."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "convert",
                          "old_descriptions.h")
    with open(header) as f:
        text = f.read()
    dos = text[text.index("defined(BLURBIT_MSDOS)"):]
    value = re.search(r"kOldEntries = ([0-9 *<]+);", dos).group(1)
    return eval(value, {"__builtins__": {}})  # digits, "*" and "<<" alone


def typed_area(folder: str, count: int) -> list:
    """An area whose old DESCRIPT.ION holds `count` entries typed by hand,
    beside a list that describes one other file."""
    old = b"".join(b"T%03d.TXT Typed by hand, number %d\r\n" % (i, i) for i in range(count))
    return ([File(folder + "/FILES.BBS", b"NEW.ZIP [2] A new file\r\n"), File(folder + "/NEW.ZIP"),
             File(folder + "/DESCRIPT.ION", old)]
            + [File(folder + "/T%03d.TXT" % i) for i in range(count)])


# /k at the sizes where the name table doubles (32 entries fill 64 slots
# half, 33 need 128), at 40, and at 41, one more than a data segment of its
# own once kept.  Those beyond the DOS build's room are refused (refused_case).
KEEP_COUNTS = (32, 33, 40, 41)


def keep_sizes() -> Tuple[list, List[Run]]:
    """The areas and /k runs of KEEP_COUNTS that the DOS build keeps."""
    entries, runs = [], []
    for count in KEEP_COUNTS:
        if count <= dos_old_entries():
            entries += typed_area("K%d" % count, count)
            runs.append(Run("K%d" % count, ["/k"]))
    return entries, runs


# What the DOS build's table of file areas takes of the far room, first
# thing in every run: 256 entries of two paths of 80 bytes.
AREA_TABLE_BYTES = 256 * 2 * 80
# A root directory of a 1.44 MB floppy holds 224 entries.
ROOT_ENTRIES = 224
# What the run says when the new file can't take the old one's place.
NOT_PLACED = "Can't replace %s!"


def refused_case(root: str) -> Case:
    # /k with more entries than the DOS build keeps: refused, the old file
    # left as it was (the Linux build keeps them all).  And a root directory
    # with room for the new file but no more: DOSBox renames a file on an
    # image through a new entry, so the old one can't be moved aside, and
    # the new one, written whole, can't take its place.
    entries, runs, messages = [], [], []
    for count in KEEP_COUNTS:
        if count > dos_old_entries():
            folder = "K%d" % count
            entries += typed_area(folder, count)
            runs.append(Run(folder, ["/k"]))
            messages.append("Too many descriptions to keep in %s\\descript.ion; it stays as it was."
                            % drive_path(root, folder))
    # An old DESCRIPT.ION of 5,000 entries, some 250 KB, beyond the 64 KiB
    # that the DOS build keeps in its far room (no file of it is needed:
    # it is refused before any is looked for).
    entries += [File("K5000/FILES.BBS", b"NEW.ZIP [2] A new file\r\n"),
                File("K5000/DESCRIPT.ION", b"".join(
                    b"T%07d.ZIP Typed by hand, number %d of the old DESCRIPT.ION\r\n" % (i, i)
                    for i in range(5000)))]
    # One run: the root's entries below count a folder for each run.
    runs.append(Run("K5000", ["/k"]))
    messages.append("Too many descriptions to keep in %s\\descript.ion; it stays as it was."
                    % drive_path(root, "K5000"))
    # /u with too little memory for the names written (each file once): 40
    # files listed three times, which the Linux build writes 40 times, are
    # refused, with /k too, and the run says that memory ran out.
    for folder, args in (("U", ["/u"]), ("UK", ["/u", "/k"])):
        entries += [File(folder + "/FILES.BBS", b"".join(b"F%02d.ZIP Round %d\r\n" % (i, r)
                                                         for r in range(3) for i in range(40))),
                    old_description(folder + "/DESCRIPT.ION")]
        entries += [File(folder + "/F%02d.ZIP" % i) for i in range(40)]
        runs.append(TailRun(folder, args, tail=" " + " ".join(args),
                            far_room=AREA_TABLE_BYTES + 256))
        messages.append("Not enough memory for %s\\descript.ion; it stays as it was."
                        % drive_path(root, folder))
    at_root = [File("FILES.BBS", b"NEW.ZIP [2] A new file\r\n"), File("NEW.ZIP"),
               old_description("DESCRIPT.ION")]
    # Each folder takes an entry of the root, and one entry stays free.
    taken = len(at_root) + len(runs) + 1
    entries += at_root + [File("F%03d.TXT" % i) for i in range(ROOT_ENTRIES - taken)]
    runs.append(Run(""))
    messages.append(NOT_PLACED % (root + "\\descript.ion"))
    return Refused("dos-refused", entries, runs, messages=messages, image=True)


def long_line_runs() -> List[Run]:
    # Command lines as 4DOS passes them: one that fills the 127 characters of
    # the tail has no CR, and its end ("/s" here) is only in CMDLINE.  Each
    # run in an area of its own, whose DESCRIPT.ION shows whether /s counted.
    def line(length: int) -> str:
        words = " /l" * ((length - 3) // 3)
        return words + " " * (length - 3 - len(words)) + " /s"
    runs = [
        # 126 characters and the CR: the tail is the whole line.
        TailRun("L1", line(126).split(), tail=line(126)),
        # 150: the whole line from CMDLINE.
        TailRun("L2", line(150).split(), tail=line(150)[:127],
                cmdline="D:\\BLURBIT.EXE" + line(150)),
        # 127 with no CR, and CMDLINE the same line.
        TailRun("L3", line(127).split(), tail=line(127), cmdline="D:\\BLURBIT.EXE" + line(127)),
        # No CMDLINE, and one that another program left: the help text,
        # status 1.
        TailRun("L4", ["/?"], tail=line(150)[:127]),
        TailRun("L5", ["/?"], tail=line(150)[:127], cmdline="D:\\OTHER.EXE /x"),
        # 300 characters with a full tail's length byte: from CMDLINE.
        TailRun("L6", line(300).split(), tail=line(300)[:127],
                cmdline="D:\\BLURBIT.EXE" + line(300)),
        # A short whole tail beside a CMDLINE that a shell set for another
        # program (the one that started Maximus): the tail counts.
        TailRun("L7", ["/s"], tail=" /s", cmdline="D:\\MAX.EXE /p /l /n"),
    ]
    # As 4DOS starts a program: the tail's first 127 characters (with its
    # CR where it fits), the line's length modulo 256 in the length byte
    # (a line of 256 characters says 0, one of 300 says 44), and the whole
    # line in CMDLINE.  Each runs with every switch, up to a line of 900
    # characters: 4DOS takes 1,023, but DOSBox's environment holds about
    # 1 KiB in all, so that a longer CMDLINE would not be set.
    for n, length in enumerate((126, 127, 255, 256, 300, 383, 900)):
        text = line(length)
        runs.append(TailRun("F%d" % n, text.split(), tail=text[:127], length=length % 256,
                            cmdline="D:\\BLURBIT.EXE" + text))
    return runs


def full_log_case(root: str) -> Case:
    # 30 areas with no list yet: nothing is written but the report, to a
    # log on a full disk.  Exit status 2: the report asked for was lost.
    records = [Area("Area%02d" % i, drive_path(root, "A%02d" % i) + "\\") for i in range(30)]
    entries = [Dir("A%02d" % i) for i in range(30)] + [File("AREA.DAT", area_dat.area_file(records))]
    return FullLog("dos-full-log", entries, [Run("", ["/f" + drive_path(root, "AREA.DAT")])])


def ctrl_c_case(root: str) -> Case:
    # Each fault where there was a DESCRIPT.ION (O...) and where there was
    # none (N...): Ctrl-C while the new one is written and at its close; a
    # commit that fails, which is asked for only where an old file is
    # replaced; another node that takes the name just before the new file
    # does, when the old one can't get it back and stays, whole, under its
    # temporary name; an old file open in another program, which SHARE
    # won't let go.
    old = old_description("OLD/DESCRIPT.ION").data
    new = b"NEW.ZIP new\r\n"
    faults = [("WRITE", 3, {}, {}), ("CLOSE", 3, {}, {}),
              ("COMMIT", 1, {}, {"DESCRIPT.ION": new}),
              ("RACE", 2, {"DESCRIPT.ION": b"", "~BLUR001.TMP": old}, {"DESCRIPT.ION": b""}),
              ("IN-USE", 2, {}, None)]
    entries, runs = [], []
    for fault, status, with_old, without_old in faults:
        for folder, leaves in (("O" + fault, with_old), ("N" + fault, without_old)):
            if leaves is None:
                continue
            entries.append(old_description(folder + "/DESCRIPT.ION") if folder[0] == "O"
                           else Dir(folder))
            runs.append(FaultRun(folder, [fault.lower(), drive_path(root, folder + "/DESCRIPT.ION")],
                                 status=0 if fault == "COMMIT" and folder[0] == "N" else status,
                                 leaves={folder + "/" + name: data
                                         for name, data in leaves.items()}))
    # Ctrl-C with the report in standard output's block, redirected to a
    # file as a Maximus event's log is: written out before the run ends.
    # And a Ctrl-C that DOS sees as that block is being written: the write
    # is done once, whole, and the run ends after it.
    report = b"\nProcessing E:\\REPORT\\files.bbs\nFinding/writing descriptions..."
    for folder, mode in (("OREPORT", "report"), ("OBUSY", "report-busy")):
        entries.append(old_description(folder + "/DESCRIPT.ION"))
        runs.append(FaultRun(folder, [mode, drive_path(root, folder + "/DESCRIPT.ION")],
                             status=3, output=report))
    # An old file that holds what the new one does stays, uncommitted (the
    # commit would fail), its inode and time as built; one that another
    # program writes over meanwhile is replaced all the same.
    entries += [File("OSAME/DESCRIPT.ION", new, time=differential.OLD_TIME),
                File("OMEANWHI/DESCRIPT.ION", new)]
    runs += [FaultRun("OSAME", ["same", drive_path(root, "OSAME/DESCRIPT.ION")], status=0),
             FaultRun("OMEANWHI", ["meanwhile", drive_path(root, "OMEANWHI/DESCRIPT.ION")],
                      status=0, leaves={"OMEANWHI/DESCRIPT.ION": new})]
    return CtrlC("dos-replace-faults", entries, runs, kept=["OSAME/DESCRIPT.ION"])


def typed_entries(folder: str, count: int, extra: bytes = b"") -> list:
    """An old DESCRIPT.ION of `count` entries typed by hand, each file
    there, and a list that describes every tenth of them anew."""
    names = ["T%07d.ZIP" % i for i in range(count)]
    old = b"".join(b"%s Typed by hand, entry %d%s\r\n" % (n.encode(), i, extra if i % 7 == 0 else b"")
                   for i, n in enumerate(names))
    listed = b"".join(b"%s From the list, %d\r\n" % (n.encode(), i)
                      for i, n in enumerate(names[::10]))
    return ([File(folder + "/DESCRIPT.ION", old), File(folder + "/FILES.BBS", listed)]
            + [File(folder + "/" + n) for n in names])


def block_list(block: int, blocks: int) -> bytes:
    """A list of `blocks` and a half read blocks of `block` bytes: the CR
    LF after an entry split across each block's end but the last, where a
    line crosses it; stray CRs and LF-alone lines between, a Ctrl-Z in the
    last block and lines after it that must not count."""
    out, n = bytearray(), 0
    for end in [block * k for k in range(1, blocks + 1)]:
        while len(out) + 120 < end:
            kind = n % 9
            line = b"B%06d.ZIP [%d] Entry %d of a list read in blocks" % (n, n % 30, n)
            out += line + (b"\n" if kind == 3 else b"\r\n" if kind != 5 else b"\r\r\n")
            n += 1
        if end < block * blocks:
            # The CR is the block's last byte and its LF the next one's first.
            head = b"B%06d.ZIP Split line end " % n
            n += 1
            out += head + b"x" * (end - 1 - len(out) - len(head)) + b"\r\n"
        else:
            out += b"C%06d.ZIP A line that crosses the block's end" % n + b" y" * 60 + b"\r\n"
            n += 1
    out += b"LAST.ZIP The last entry\r\n\x1aAFTER.ZIP After the Ctrl-Z\r\n"
    return bytes(out)


def room_case(root: str) -> Case:
    # What the MS-DOS build keeps in its far room and reads in 12 KiB
    # blocks: /k at 41 and 1,000 old entries (5,000 are refused:
    # refused_case), /m /k with long joined entries, 2,000 files, more than
    # the names' room holds, and a list of many blocks.
    entries = typed_entries("K41", 41) + typed_entries("K1000", 1000, b"\x04\x01other data")
    long_list = b"".join(b"J%03d.ZIP First part of a long entry %d\r\n" % (i, i)
                         + b"".join(b"    | continued, line %d of entry %d\r\n" % (k, i)
                                    for k in range(i % 25))
                         for i in range(60))
    entries += [File("JOIN/FILES.BBS", long_list),
                File("JOIN/DESCRIPT.ION", b"".join(b"J%03d.ZIP old %d\x04\x02kept\r\nX%03d.ZIP typed\r\n"
                                                   % (i, i, i) for i in range(0, 60, 3)))]
    entries += [File("JOIN/J%03d.ZIP" % i) for i in range(60)]
    entries += [File("JOIN/X%03d.ZIP" % i) for i in range(0, 60, 6)]
    # 2,000 files and a list that names them in another case, shuffled,
    # with a tenth more that are not there.
    names = ["F%07d.ZIP" % i for i in range(2000)]
    listed = [n.lower() if i % 3 == 0 else n for i, n in enumerate(names)]
    listed += ["M%07d.ZIP" % i for i in range(200)]
    random.Random(2000).shuffle(listed)
    entries += [File("MANY/FILES.BBS", b"".join(b"%s Description of %s\r\n" % (n.encode(), n.encode())
                                                for n in listed))]
    entries += [File("MANY/" + n) for n in names] + [Dir("MANY/SUBDIR")]
    # More files than the names' room holds (4,096): the names beyond it
    # are found by a search of their own.
    huge = ["H%07d.ZIP" % i for i in range(4200)]
    listed = huge[::-1] + ["N%07d.ZIP" % i for i in range(50)]
    entries += [File("HUGE/FILES.BBS", b"".join(b"%s Entry %s\r\n" % (n.encode(), n.encode())
                                                for n in listed))]
    entries += [File("HUGE/" + n) for n in huge]
    # 40 files listed three times: with /u each once.
    entries += [File("THRICE/FILES.BBS", b"".join(b"F%02d.ZIP Round %d\r\n" % (i, r)
                                                  for r in range(3) for i in range(40)))]
    entries += [File("THRICE/F%02d.ZIP" % i) for i in range(40)]
    entries += [File("BLOCKS/FILES.BBS", block_list(12 * 1024, 5)), File("BLOCKS/LAST.ZIP"),
                File("BLOCKS/AFTER.ZIP")]
    entries += [File("BLOCKS/B%06d.ZIP" % i) for i in range(0, 800, 3)]
    return Case("dos-room", entries,
                [Run("K41", ["/k"]), Run("K41", ["/k"]), Run("K1000", ["/k"]), Run("K1000", ["/k"]),
                 Run("K1000", ["/k", "/u"]), Run("JOIN", ["/m", "/k"]), Run("JOIN", ["/m", "/k"]),
                 Run("MANY"), Run("MANY", ["/n"]), Run("MANY", ["/u"]), Run("HUGE"),
                 Run("BLOCKS", ["/n"]), Run("BLOCKS"), Run("BLOCKS", ["/m", "/s"]),
                 Run("THRICE", ["/u"])])


def read_real_areas(path: str) -> List[Area]:
    with open(path, "rb") as f:
        data = f.read()
    length = data[4] | data[5] << 8
    areas = []
    for at in range(0, len(data), length):
        record = data[at:at + length]

        def field(offset):
            return record[offset:record.index(b"\0", offset)]
        areas.append(Area(field(area_dat.NAME_OFFSET), dos_path(field(area_dat.DIRECTORY_OFFSET)),
                          dos_path(field(area_dat.LIST_OFFSET))))
    return areas


def dos_path(path: bytes) -> bytes:
    """The area compiler's host path, back to the C:\\ path it came from."""
    if not path:
        return path
    if path.startswith(b"//var/max/"):
        path = path[len(b"//var/max/"):]
    return b"C:" + path.replace(b"/", b"\\")


def case_path(dos: bytes) -> str:
    """A C:\\ path of the real files as a path in the case's tree."""
    return "/".join(p for p in os.fsdecode(dos[3:]).split("\\") if p)


def dedupe(entries: list) -> list:
    """The entries, each path once (the last one given): areas that share a
    directory."""
    last = {entry.path: entry for entry in entries}
    return [entry for entry in entries if last[entry.path] is entry]


# Shared cases that a DOS drive can hold: no FIFO, no host path, and no
# read-only file (the floppy case holds the one DOS can show).
# The tree that /r walks lies apart from the area/ folder of the case it
# shares a drive with.
SHARED = ["basic", "pattern", ("lf", "unchanged"), "second-run", "hidden-old", ("empty", "tree", "wide-tree"),
          ("no-file-names", "other-columns"),
          ("together", "no-dos-names", "looked-up-names", "looked-up-first")]


# The subdirectories that directory_listing_test.exe lists, whose byte order
# is not the order of their letters alone.
LISTED = ["A-1", "A.1", "A1", "A_1", "AB", "AB.C", "ABC", "Z", "0", "_", "9~9"]


def batch_safe(case: Case) -> Case:
    """The case without the runs that a batch file cannot pass: a "<", ">" or
    "|" in an argument is a redirection there."""
    return replace(case, runs=[run for run in case.runs
                               if not any(c in arg for arg in run.args for c in "<>|")])


def upper_folders(case: Case) -> Case:
    """The case with its folders named in upper case, as DOS shows a host
    directory's names, so that the paths the two builds print are the same
    (the files' own names keep their case)."""
    def entry(e):
        if isinstance(e, (Dir, Tmpfs)):
            return replace(e, path=e.path.upper())
        folder, name = os.path.split(e.path)
        return replace(e, path=os.path.join(folder.upper(), name))
    def path(p):
        folder, name = os.path.split(p)
        return os.path.join(folder.upper(), name)
    return replace(case, entries=[entry(e) for e in case.entries],
                   runs=[replace(run, cwd=run.cwd.upper()) for run in case.runs],
                   kept=[path(p) for p in case.kept], replaced=[path(p) for p in case.replaced],
                   by_attributes=[path(p) for p in case.by_attributes])


def joined(cases: List[Case]) -> Case:
    """Plain cases whose trees do not meet, as one case on one drive."""
    return Case(" + ".join(c.name for c in cases), [e for c in cases for e in c.entries],
                [r for c in cases for r in c.runs], [f for c in cases for f in c.real_files],
                kept=[p for c in cases for p in c.kept],
                replaced=[p for c in cases for p in c.replaced],
                by_attributes=[p for c in cases for p in c.by_attributes])


def dos_cases(realdata: str) -> List[Tuple[str, Case]]:
    """Every case with its drive letter."""
    shared = {case.name: case for case in differential.cases(Layout("", "", "X:"), realdata)}
    cases = [("A", floppy_case("A:")), ("B", upper_folders(shared["full-disk"])),
             ("C", real_area_case(realdata)), ("E", ctrl_c_case("E:"))]
    letters = iter("FGHIJKLMNOPQRSTUVWXY")
    for name in SHARED:
        names = name if isinstance(name, tuple) else (name,)
        cases.append((next(letters),
                      joined([upper_folders(batch_safe(shared[n])) for n in names])))
    # A DOS drive letter for each case, F: to Y:: two cases whose trees do
    # not meet share one.
    for make in (switch_case, old_description_case, (no_list_case, not_area_case, names_case),
                 (long_list_case, room_case), area_file_case, many_areas_case, deep_path_case,
                 readers_case, shared_directory_case, refused_case, full_log_case):
        letter = next(letters)
        if isinstance(make, tuple):
            cases.append((letter, joined([each(letter + ":") for each in make])))
        else:
            cases.append((letter, make(letter + ":")))
    cases.append((next(letters), joined([upper_folders(real_list_case(realdata)),
                                         upper_folders(columns_case(realdata))])))
    cases.append(("CDEG", farea_case(realdata)))
    cases.append(("PQR", two_mounts_case()))
    return cases


# --- the runners

class LinuxRunner(differential.CommandRunner):
    """The Linux build, with a Wine-style prefix whose dosdevices name the
    cases' drives."""

    def __init__(self, program: str, work: str, drives: Dict[str, str]):
        prefix = os.path.join(work, "prefix")
        os.makedirs(os.path.join(prefix, "dosdevices"))
        for letter, where in drives.items():
            os.symlink(where, os.path.join(prefix, "dosdevices", letter.lower() + ":"))
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "WINEPREFIX": prefix}
        super().__init__("linux", program, [], home, env)

    def run_case(self, case, layout):
        if not isinstance(case, FullLog):
            return super().run_case(case, layout)
        differential.build(case, layout)
        runs = []
        for run in case.runs:
            with open("/dev/full", "wb") as full:
                done = subprocess.run(["timeout", str(differential.RUN_TIMEOUT)] + self.command
                                      + list(run.args), cwd=layout.host(run.cwd), env=self.env,
                                      stdin=subprocess.DEVNULL, stdout=full)
            runs.append(RunResult(run, done.returncode, b""))
        return Outcome(runs, differential.snapshot(layout))


class Expected(differential.Runner):
    """What a fault run (CtrlC) must leave: its status, its output (none
    but for a report), and the tree as built but for what the run names.  For a
    Refused case: the tree as built, its status, and its message among the
    lines of the DOS run's output (that output is the expected one when the
    message is there)."""
    name = "the tree as built"

    def __init__(self, dos: Optional[Outcome] = None):
        self.dos = dos

    def run_case(self, case, layout):
        differential.build(case, layout)
        if not isinstance(case, Refused):
            for run in case.runs:
                for path, data in run.leaves.items():
                    if data is None:
                        os.remove(layout.host(path))
                    else:
                        with open(layout.host(path), "wb") as f:
                            f.write(data)
            return Outcome([RunResult(run, run.status, run.output) for run in case.runs],
                           differential.snapshot(layout))
        runs = []
        for run, got, message in zip(case.runs, self.dos.runs, case.messages):
            lines = got.output.replace(b"\r\n", b"\n").decode("latin-1").split("\n")
            said = message in lines
            runs.append(RunResult(run, case.status,
                                  got.output if said else ("a line: " + message).encode()))
        return Outcome(runs, differential.snapshot(layout))


DOSBOX_CONF = """[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
xms=false
ems=false
umb=false
[autoexec]
"""


def keep_level(name: str, tools: str = "D") -> List[str]:
    """Batch lines that write the last run's exit status to D:\\OUT\\NAME
    (on the tools' drive)."""
    lines = ["SET RC=E0"]
    lines += ["IF ERRORLEVEL %d SET RC=E%d" % (i, i) for i in range(1, 5)]
    # DOSBox loses the first redirection after a run that used files: one
    # that writes nothing of use takes the loss.
    return lines + ["ECHO x > %s:\\OUT\\LOST.TXT" % tools,
                    "ECHO %%RC%% > %s:\\OUT\\%s" % (tools, name)]


def full_disk(case: Case) -> bool:
    return isinstance(case, FullLog) or any(isinstance(e, Tmpfs) for e in case.entries)


def own_start(case: Case) -> bool:
    """A case on a FAT image that the runs write: DOSBox gets it wrong when
    two images are written in one start."""
    return full_disk(case) or isinstance(case, Refused) and case.image


def read_only(entry) -> bool:
    return isinstance(entry, File) and entry.mode is not None and not entry.mode & 0o200


def on_image(case: Case) -> bool:
    """A case that needs a FAT image: a read-only file, a full disk, or
    one that asks for it."""
    return own_start(case) or any(read_only(e) for e in case.entries)


def make_image(path: str, source: str, case: Case, fill: bool, leave: int = 2048) -> None:
    subprocess.run(["mkfs.fat", "-C", path, "1440"], check=True, stdout=subprocess.DEVNULL)
    for name in sorted(os.listdir(source)):
        subprocess.run(["mcopy", "-s", "-i", path, os.path.join(source, name), "::" + name],
                       check=True)
    for entry in case.entries:
        if not isinstance(entry, File):
            continue
        bits = ("+r" if read_only(entry) else "",
                "+h" if entry.attributes and int(entry.attributes, 0) & 0x2 else "",
                "+s" if entry.attributes and int(entry.attributes, 0) & 0x4 else "")
        for bit in filter(None, bits):
            subprocess.run(["mattrib", "-i", path, bit, "::" + entry.path], check=True)
    if fill:
        listing = subprocess.run(["mdir", "-i", path, "::"], check=True, stdout=subprocess.PIPE)
        free = int(re.sub(r"\D", "", re.search(r"([\d ]+) bytes free",
                                               listing.stdout.decode()).group(1)))
        filler = path + ".filler"
        with open(filler, "wb") as f:
            f.write(b"\0" * (free - leave))  # four clusters stay free, or `leave` bytes
        subprocess.run(["mcopy", "-i", path, filler, "::FILLER.BIN"], check=True)


def unpack_image(path: str, into: str) -> None:
    """The image's files into a host directory, a read-only one without its
    write bit; the filler left out."""
    differential.make_writable_and_remove(into)
    os.makedirs(into)
    subprocess.run(["mcopy", "-s", "-n", "-i", path, "::*", into], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    listing = subprocess.run(["mattrib", "-i", path, "-/", "::"], check=True,
                             stdout=subprocess.PIPE).stdout.decode("latin-1")
    for line in listing.splitlines():
        flags, _, name = line.partition("::/")
        if "R" in flags and name:
            os.chmod(os.path.join(into, name), 0o444)
    for name in ("FILLER.BIN", "LOG.TXT"):  # the filler, and a FullLog case's log
        if os.path.exists(os.path.join(into, name)):
            os.remove(os.path.join(into, name))


class DosboxRunner(differential.Runner):
    """blurbit.exe under DOSBox: many cases in one start, through one batch
    file.  Each image that the runs write gets a start of its own: DOSBox
    0.74 mixes up two FAT images that are both written in one start (after
    a DESCRIPT.ION was replaced in a directory of A:, the writes on the full
    B: no longer fail, and B:'s FAT is damaged)."""
    name = "ms-dos"

    def __init__(self, exe: str, work: str):
        self.work = work
        self.tools = os.path.join(work, "tools")
        self.out = os.path.join(self.tools, "OUT")
        os.makedirs(self.out)
        shutil.copy(exe, os.path.join(self.tools, "BLURBIT.EXE"))
        shutil.copy(os.path.join(os.path.dirname(exe), "break_test.exe"),
                    os.path.join(self.tools, "BREAK.EXE"))
        shutil.copy(os.path.join(os.path.dirname(exe), "far_memory_test.exe"),
                    os.path.join(self.tools, "FARTEST.EXE"))
        shutil.copy(os.path.join(os.path.dirname(exe), "tail_test.exe"),
                    os.path.join(self.tools, "TAIL.EXE"))
        shutil.copy(os.path.join(os.path.dirname(exe), "directory_listing_test.exe"),
                    os.path.join(self.tools, "LISTTEST.EXE"))
        self.unpack_test = os.path.join(os.path.dirname(exe), "unpack_test.exe")
        # The listing's folder, on a FAT image, whose directory keeps the
        # order its entries were made in (DOSBox gives a host directory's
        # names sorted): subdirectories made in a shuffled order, and files
        # among them, which it passes over.
        self.list_image = os.path.join(self.tools, "LIST.IMG")
        subprocess.run(["mkfs.fat", "-C", self.list_image, "1440"], check=True,
                       stdout=subprocess.DEVNULL)
        empty = os.path.join(work, "EMPTY")
        open(empty, "wb").close()
        subprocess.run(["mmd", "-i", self.list_image, "::LIST"], check=True)
        for name in random.Random(4096).sample(LISTED, len(LISTED)):
            subprocess.run(["mmd", "-i", self.list_image, "::LIST/" + name], check=True)
            subprocess.run(["mcopy", "-i", self.list_image, empty, "::LIST/" + name + "F"],
                           check=True)
        self.home = os.path.join(work, "home")
        os.makedirs(self.home)
        self.starts = 0

    def run_cases(self, cases: List[Tuple[str, Case]], layouts: Dict[str, Layout]) -> List[Outcome]:
        images = {}
        built_as = {}
        for letter, case in cases:
            layout = layouts[letter]
            built = replace(case, entries=[Dir(e.path) if isinstance(e, Tmpfs) else e
                                           for e in case.entries])
            differential.build(built, layout)
            built_as[letter] = differential.identities(case, layout)
            if on_image(case):
                images[letter] = layout.tree + ".img"
                make_image(images[letter], layout.tree, case, fill=full_disk(case),
                           leave=512 if isinstance(case, FullLog) else 2048)
        numbered, n = [], 0
        for letter, case in cases:
            numbered.append(list(range(n, n + len(case.runs))))
            n += len(case.runs)
        alone = [i for i, (_, case) in enumerate(cases) if own_start(case)]
        own = [i for i, (_, case) in enumerate(cases) if isinstance(case, Drives)]
        rest = [i for i in range(len(cases)) if i not in alone and i not in own]
        for group in [rest] + [[i] for i in alone] + [own]:
            if group:
                self.start_dosbox([(cases[i], numbered[i]) for i in group], layouts, images)
        outcomes = []
        for (letter, case), numbers in zip(cases, numbered):
            if letter in images:
                unpack_image(images[letter], layouts[letter].tree)
            runs = [RunResult(run, self.level(n),
                              b"" if isinstance(case, FullLog) else self.read("O%d.TXT" % n))
                    for run, n in zip(case.runs, numbers)]
            after = differential.identities(case, layouts[letter])
            outcomes.append(Outcome(runs, differential.snapshot(layouts[letter]),
                                    differential.moved(case, built_as[letter], after,
                                                       attributes=False)))
        return outcomes

    def paragraphs_for(self, far_room: int) -> int:
        """The paragraphs that DOS must have free for blurbit.exe to load
        (its header's image and extra memory, the PSP, the blocks' own
        headers and its copy of the environment) and find about `far_room`
        bytes more."""
        with open(os.path.join(self.tools, "BLURBIT.EXE"), "rb") as f:
            header = f.read(12)
        last, pages, _, header_paragraphs, extra = struct.unpack("<HHHHH", header[2:12])
        size = (pages - 1) * 512 + last if last else pages * 512
        image = (size + 15) // 16 - header_paragraphs
        environment = 48  # DOSBox's environment and the run's CMDLINE, at most
        return 16 + image + extra + environment + 3 + far_room // 16

    def read(self, name: str) -> bytes:
        with open(os.path.join(self.out, name), "rb") as f:
            return f.read()

    def far_memory(self) -> Tuple[int, str]:
        """far_memory_test.exe's exit status and what it said."""
        return self.level_in("FARS.TXT"), self.read("FAR.TXT").decode("latin-1").strip()

    def listing(self) -> Tuple[int, str]:
        """directory_listing_test.exe's exit status and what it said, in a
        DOSBox start of its own: DOSBox 0.74 mixes up two FAT images in one
        start."""
        lines = ["@ECHO OFF", "D:\\LISTTEST.EXE L:\\LIST\\ > D:\\OUT\\LIST.TXT"]
        lines += keep_level("LISTS.TXT") + ["ECHO END > D:\\OUT\\END.TXT"]
        with open(os.path.join(self.tools, "RUN.BAT"), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("latin-1"))
        mounts = ["MOUNT D %s" % self.tools, "IMGMOUNT L %s -t floppy" % self.list_image]
        self.run_dosbox(mounts, "D")
        return self.level_in("LISTS.TXT"), self.read("LIST.TXT").decode("latin-1")

    def unpackers(self) -> List[Tuple[str, bool, str]]:
        """The host's unpackers (unpack_test.exe, UNPACK_RUNS), in a DOSBox
        start of its own: the last run leaves a program resident.  For each
        run its name, whether it came out as expected, and what it said."""
        tree = os.path.join(self.work, "unpack")
        for folder in ("AREA", "TMP", "TMP2", "BIN"):
            os.makedirs(os.path.join(tree, folder))
        shutil.copy(self.unpack_test, os.path.join(tree, "BIN", "UNPTEST.EXE"))
        shutil.copy(self.unpack_test, os.path.join(self.tools, "UT.EXE"))
        # In the current directory alone, where DOS itself would find it.
        shutil.copy(self.unpack_test, os.path.join(tree, "AREA", "PLANTED.EXE"))
        with open(os.path.join(tree, "AREA", "TEST.CFG"), "w") as f:
            f.write(UNPACK_CONFIG)
        for name, magic in UNPACK_ARCHIVES.items():
            with open(os.path.join(tree, "AREA", name), "wb") as f:
                f.write(magic + b"rest of it")
        lines = ["@ECHO OFF", "SET PATH=U:\\BIN", "U:", "CD \\AREA"]
        for n, (name, environment, archives, _, _) in enumerate(UNPACK_RUNS):
            lines += ["SET TEMP=", "SET TMP="] + ["SET " + e for e in environment]
            lines.append("D:\\UT.EXE TEST.CFG %s > D:\\OUT\\U%d.TXT" % (" ".join(archives), n))
            lines += keep_level("US%d.TXT" % n)
            lines.append("CD > D:\\OUT\\UCD%d.TXT" % n)
        lines += ["D:", "ECHO END > D:\\OUT\\END.TXT"]
        with open(os.path.join(self.tools, "RUN.BAT"), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("latin-1"))
        self.run_dosbox(["MOUNT D %s" % self.tools, "MOUNT U %s" % tree], "D")
        results = []
        for n, (name, _, archives, status, said) in enumerate(UNPACK_RUNS):
            text = self.read("U%d.TXT" % n).decode("latin-1").replace("\r\n", "\n")
            where = self.read("UCD%d.TXT" % n).decode("latin-1").strip()
            left = unpack_leftovers(tree)
            ok = (self.level_in("US%d.TXT" % n) == status and where == "U:\\AREA"
                  and not left and all(re.search(line, text, re.M) for line in said))
            results.append((name, ok, "status %d, in %s, left %s: %s"
                            % (self.level_in("US%d.TXT" % n), where, left, text.strip())))
        return results

    def level(self, n: int) -> int:
        return self.level_in("S%d.TXT" % n)

    def level_in(self, name: str) -> int:
        text = self.read(name).strip().decode("latin-1")
        return int(text[1:]) if re.fullmatch(r"E\d", text) else -1

    def start_dosbox(self, group, layouts: Dict[str, Layout], images: Dict[str, str]) -> None:
        # A case on drives of its own (C: among them) leaves D: to it: the
        # tools are on T: then.
        t = "T" if any(isinstance(case, Drives) for (_, case), _ in group) else "D"
        mounts = ["MOUNT %s %s" % (t, self.tools)]
        lines = ["@ECHO OFF"]
        if self.starts == 0:
            # The far room's functions, in the memory that DOS gives.
            lines += ["D:\\FARTEST.EXE > D:\\OUT\\FAR.TXT"] + keep_level("FARS.TXT")
        for (letter, case), numbers in group:
            drive = letter
            if isinstance(case, Drives):
                for d in case.letters:
                    mounts.append("MOUNT %s %s" % (d, os.path.join(layouts[letter].tree,
                                                                   case.folder(d))))
            elif letter in images:
                mounts.append("IMGMOUNT %s %s -t floppy" % (letter, images[letter]))
            else:
                mounts.append("MOUNT %s %s" % (letter, layouts[letter].tree))
            program = "%s:\\%s" % (t, "BREAK.EXE" if isinstance(case, CtrlC) else "BLURBIT.EXE")
            for run, n in zip(case.runs, numbers):
                folder = run.cwd
                if isinstance(case, Drives):
                    drive, _, folder = run.cwd.partition("/")
                lines += [drive + ":", "CD " + drive_path("", folder)]
                output = (drive + ":\\LOG.TXT" if isinstance(case, FullLog)
                          else "%s:\\OUT\\O%d.TXT" % (t, n))
                if isinstance(run, TailRun):
                    with open(os.path.join(self.out, "T%d.TXT" % n), "wb") as f:
                        f.write(run.tail.encode("latin-1"))
                    if run.cmdline is not None:
                        lines.append("SET CMDLINE=" + run.cmdline)
                    length = ("" if run.length is None and run.far_room is None
                              else " %d" % (len(run.tail) if run.length is None else run.length))
                    if run.far_room is not None:
                        length += " %d" % self.paragraphs_for(run.far_room)
                    lines.append("%s:\\TAIL.EXE %s:\\BLURBIT.EXE %s:\\OUT\\T%d.TXT%s > %s"
                                 % (t, t, t, n, length, output))
                    lines.append("SET CMDLINE=")
                else:
                    lines.append("%s %s > %s" % (program, " ".join(run.args), output))
                lines += keep_level("S%d.TXT" % n, t)
        lines += [t + ":", "ECHO x > %s:\\OUT\\LOST.TXT" % t, "ECHO END > %s:\\OUT\\END.TXT" % t]
        with open(os.path.join(self.tools, "RUN.BAT"), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("latin-1"))
        self.run_dosbox(mounts, t)

    def run_dosbox(self, mounts: List[str], t: str) -> None:
        """One DOSBox start: the drives mounted, then RUN.BAT on drive t."""
        conf = os.path.join(self.work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(DOSBOX_CONF + "\n".join(mounts + [t + ":", "CALL RUN.BAT", "EXIT"]) + "\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=self.home)
        env.pop("DISPLAY", None)
        subprocess.run(["dosbox", "-conf", conf], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600, check=False)
        self.starts += 1
        end = os.path.join(self.out, "END.TXT")
        if not os.path.exists(end):
            sys.exit("dos-e2e: DOSBox did not get to the end of the runs")
        os.remove(end)


# The unpackers of the MS-DOS host, through unpack_test.exe, which is the
# driver (it gives each archive to its archiver as a /z run does) and the
# unpacker (UNPTEST.EXE on PATH) both.  Each archive is its Ident's bytes
# and a tail: the test unpacker reads nothing of it.
UNPACK_CONFIG = """; the host's unpackers under DOSBox
Archiver ZIP
  Ident 0,504b0304
  Extract UNPTEST write1 %a %f
End Archiver
Archiver ARJ
  Ident 0,60ea
  DOS Extract UNPTEST quiet1 %a %f
  UNIX Extract arj e %a %f
End Archiver
Archiver LZH
  Ident 2,2d6c68
  Extract UNPTEST sub0 %a
End Archiver
Archiver ROOM
  Ident 0,524f4f4d
  Extract UNPTEST room %a %f
End Archiver
Archiver LONG
  Ident 0,4c4f4e47
  Extract UNPTEST write0 %a """ + "X" * 100 + """ %f
End Archiver
Archiver MIS1
  Ident 0,4d495331
  Extract MISSING x %a %f
End Archiver
Archiver MIS2
  Ident 0,4d495332
  Extract MISSING x %a %f
End Archiver
Archiver PLANT
  Ident 0,504c4e54
  Extract PLANTED write0 %a %f
End Archiver
Archiver BATCH
  Ident 0,42415443
  Extract UNPACK.BAT %a %f
End Archiver
Archiver BREAK
  Ident 0,42524b21
  Extract UNPTEST break %a %f
End Archiver
Archiver PRINT
  Ident 0,5052494e
  Extract UNPTEST print %a %f
End Archiver
Archiver WHERE
  Ident 0,57484552
  Extract UNPTEST where %a %f
End Archiver
Archiver STAY
  Ident 0,53544159
  Extract UNPTEST stay %a %f
End Archiver
"""
UNPACK_ARCHIVES = {
    "A.ZIP": b"PK\x03\x04", "B.ARJ": b"\x60\xea", "C.LZH": b"\x1f\x00-lh0-",
    "D.RM": b"ROOM", "E.LNG": b"LONG", "F.MS1": b"MIS1", "G.MS2": b"MIS2",
    "H.PLT": b"PLNT", "I.BAT": b"BATC", "J.BRK": b"BRK!", "K.STY": b"STAY",
    "L.PRN": b"PRIN", "M.WHR": b"WHER",
}
# name, the batch file's SET lines, the archives, the exit status, and
# patterns of what the driver must say.  Each run must leave the current
# directory U:\AREA and no temporary folder.
UNPACK_RUNS = [
    ("unpack-outcomes", ["TEMP=U:\\TMP"],
     ["A.ZIP", "B.ARJ", "C.LZH", "E.LNG", "F.MS1", "G.MS2", "H.PLT", "I.BAT"], 0,
     [r"^A\.ZIP: member \(FILE_ID\.DIZ\) made by unpack_test$",  # status 1, member taken
      r"^B\.ARJ: status 1$",                                       # status 1, nothing
      r"^C\.LZH: member \(FILE_ID\.DIZ\) made by unpack_test$",  # one folder down, no %f
      r"^E\.LNG: command too long$",
      r"(?s)\A(?!.*MISSING.*MISSING).*MISSING, the unpacker of MIS1, is not on PATH",
      r"^F\.MS1: not run$", r"^G\.MS2: not run$",
      r"PLANTED, the unpacker of PLANT, is not on PATH", r"^H\.PLT: not run$",
      r"UNPACK\.BAT, the unpacker of BATCH, is not run: only programs", r"^I\.BAT: not run$",
      r"^current directory U:\\AREA$", r"^far room whole$"]),
    # The child's output goes to NUL, not into the run's report; it runs
    # in a folder of the run's own, under TEMP, else TMP, else the root.
    ("unpack-null-handles", ["TEMP=U:\\TMP"], ["L.PRN"], 0,
     [r"(?s)\A(?!.*speaks)", r"^L\.PRN: member \(FILE_ID\.DIZ\) made by unpack_test$"]),
    ("unpack-temp", ["TEMP=U:\\TMP", "TMP=U:\\TMP2"], ["M.WHR"], 0,
     [r"^M\.WHR: member \(FILE_ID\.DIZ\) U:\\TMP\\~BZ\d{5}$"]),
    ("unpack-tmp", ["TMP=U:\\TMP2"], ["M.WHR", "A.ZIP"], 0,
     [r"^M\.WHR: member \(FILE_ID\.DIZ\) U:\\TMP2\\~BZ\d{5}$",
      r"^A\.ZIP: member \(FILE_ID\.DIZ\) made by unpack_test$"]),
    ("unpack-drive-root", [], ["M.WHR", "A.ZIP"], 0,
     [r"^M\.WHR: member \(FILE_ID\.DIZ\) U:\\~BZ\d{5}$",
      r"^A\.ZIP: member \(FILE_ID\.DIZ\) made by unpack_test$"]),
    # A child that fills the memory lent to it: what the run keeps in its
    # far room (the archivers, the programs found) is whole after it.
    ("unpack-room", ["TEMP=U:\\TMP"], ["D.RM", "A.ZIP", "B.ARJ"], 0,
     [r"^D\.RM: member \(FILE_ID\.DIZ\) \d{6}$",
      r"^A\.ZIP: member \(FILE_ID\.DIZ\) made by unpack_test$", r"^B\.ARJ: status 1$",
      r"^far room whole$"]),
    ("unpack-ctrl-c", ["TEMP=U:\\TMP"], ["J.BRK", "A.ZIP"], 3, [r"^J\.BRK: $"]),
    # Last: the program it leaves resident stays for the rest of the start.
    ("unpack-room-kept", ["TEMP=U:\\TMP"], ["K.STY", "A.ZIP"], 2,
     # The host says it once, as it finds it, before the driver names the
     # outcome.
     [r"^K\.STY: \nAn unpacker left too little memory to take the program's back:"
      r" no further unpacker runs\.room lost$",
      r"^A\.ZIP: not run$", r"^far room smaller$"]),
]


def unpack_leftovers(tree: str) -> List[str]:
    """What the unpackers' runs left: anything in the temporary folders'
    parents, and a folder of the run's own (~BZnnnnn) anywhere."""
    left = []
    for folder, folders, files in os.walk(tree):
        relative = os.path.relpath(folder, tree)
        top = relative.split(os.sep)[0]
        left += [os.path.join(relative, f) for f in folders + files
                 if f.startswith("~BZ") or (top in ("TMP", "TMP2") and relative != ".")]
        left += [os.path.join(relative, f) for f in folders + files
                 if relative in ("TMP", "TMP2")]
    return sorted(set(left))


# --- the tests' unpacker alone (test_unpacker.exe, for the runs of /z)
#
# Each run in a folder of its own on U:, as blurbit.exe runs an unpacker,
# its input the NUL device; what it leaves there and its exit status are
# compared with what its Linux build does with the same archives.

UNPACKER_DIZ = b"Stored for the tests' unpacker\r\n"


def unpacker_archives(folder: str) -> List[str]:
    """The archives that the tests' unpacker reads, into `folder`: ZIP and
    ARJ made by Debian's zip -0 and arj -m0, LHA by archive_fixtures.py at
    each header level; a ZIP whose DIZ is spelt in lower case, and one
    whose DIZ is packed.  What is missing to make them, or []."""
    missing = [tool for tool in ("zip", "arj") if not shutil.which(tool)]
    if missing:
        return missing
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
    import archive_fixtures  # noqa: E402
    work = os.path.join(folder, "made")
    os.makedirs(work)

    def made(name: str, diz_name: str, command: List[str], diz: bytes = UNPACKER_DIZ) -> None:
        with open(os.path.join(work, diz_name), "wb") as f:
            f.write(diz)
        with open(os.path.join(work, "README.TXT"), "wb") as f:
            f.write(b"read me\r\n" * 50)
        subprocess.run(command + [name, "README.TXT", diz_name], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        os.rename(os.path.join(work, name), os.path.join(folder, name))
        os.remove(os.path.join(work, diz_name))
    made("STORED.ZIP", "FILE_ID.DIZ", ["zip", "-q", "-0"])
    made("LOWER.ZIP", "file_id.diz", ["zip", "-q", "-0"])
    made("PACKED.ZIP", "FILE_ID.DIZ", ["zip", "-q", "-9"], UNPACKER_DIZ * 20)
    made("STORED.ARJ", "FILE_ID.DIZ", ["arj", "a", "-y", "-m0"])
    for level in (0, 1, 2):
        with open(os.path.join(folder, "LEVEL%d.LZH" % level), "wb") as f:
            f.write(archive_fixtures.lha_bytes([(b"README.TXT", b"read me\r\n", b"-lh0-"),
                                                (b"FILE_ID.DIZ", UNPACKER_DIZ, b"-lh0-")],
                                               level))
    shutil.rmtree(work)
    return []


@dataclass
class UnpackerRun:
    how: str
    archive: str
    member: str
    status: int
    left: Dict[str, bytes]    # the files left in its folder, by path
    output: int = 0           # the bytes it wrote to its output


def unpacker_runs() -> List[UnpackerRun]:
    diz = {"FILE_ID.DIZ": UNPACKER_DIZ}
    runs = [UnpackerRun("x", name, "FILE_ID.DIZ", 0, diz)
            for name in ("STORED.ZIP", "STORED.ARJ", "LEVEL0.LZH", "LEVEL1.LZH", "LEVEL2.LZH",
                         "LOWER.ZIP")]
    runs += [
        UnpackerRun("x", "LEVEL1.LZH", "file_id.diz", 0, diz),  # names regardless of case
        UnpackerRun("x", "PACKED.ZIP", "FILE_ID.DIZ", 1, {}),   # packed: not read
        UnpackerRun("x", "STORED.ARJ", "DESC.SDI", 1, {}),
        UnpackerRun("status1", "STORED.ARJ", "FILE_ID.DIZ", 1, diz),
        UnpackerRun("status3", "LEVEL2.LZH", "FILE_ID.DIZ", 3, diz),
        UnpackerRun("quiet3", "STORED.ZIP", "FILE_ID.DIZ", 3, {}),
        UnpackerRun("quiet0", "STORED.ZIP", "FILE_ID.DIZ", 0, {}),
        UnpackerRun("print", "STORED.ZIP", "FILE_ID.DIZ", 0, diz, output=1 << 20),
        UnpackerRun("password", "STORED.ZIP", "FILE_ID.DIZ", 3, {}),
        UnpackerRun("sub", "LEVEL0.LZH", "FILE_ID.DIZ", 0, {"OUT/FILE_ID.DIZ": UNPACKER_DIZ}),
        UnpackerRun("deep", "STORED.ARJ", "FILE_ID.DIZ", 0,
                    {"OUT/MORE/FILE_ID.DIZ": UNPACKER_DIZ}),
        UnpackerRun("link", "STORED.ZIP", "FILE_ID.DIZ", 2, {}),
        UnpackerRun("fifo", "STORED.ZIP", "FILE_ID.DIZ", 2, {}),
        UnpackerRun("uid", "STORED.ZIP", "FILE_ID.DIZ", 2, {}),
    ]
    runs.append(UnpackerRun("where", "STORED.ZIP", "FILE_ID.DIZ", 0, {
        "FILE_ID.DIZ": b"U:\\R%d [where] [U:\\STORED.ZIP] [FILE_ID.DIZ]\r\n" % len(runs)}))
    return runs


def files_under(folder: str) -> Dict[str, bytes]:
    left = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                left[os.path.relpath(path, folder).upper()] = f.read()
    return left


def check_test_unpacker(dos: DosboxRunner, exe: str) -> int:
    """Runs test_unpacker.exe (built beside blurbit.exe) under DOSBox, in a
    start of its own; says what each run did, and how much memory it was
    left.  The number of failures."""
    tree = os.path.join(dos.work, "unpacker")
    os.makedirs(tree)
    missing = unpacker_archives(tree)
    if missing:
        print("SKIPPED test-unpacker (%s missing: tools/packages.d/unpackers.txt)"
              % " and ".join(missing))
        return 1 if os.environ.get("CI") == "true" else 0
    shutil.copy(os.path.join(os.path.dirname(exe), "test_unpacker.exe"),
                os.path.join(dos.tools, "TESTUNP.EXE"))
    # (break is not run here: from DOSBox's shell, its Ctrl-C handler asks
    # whether to end the batch file, and waits for an answer.)
    runs = unpacker_runs()
    lines = ["@ECHO OFF", "U:"]
    for n, run in enumerate(runs + [UnpackerRun("memory", "STORED.ZIP", "FILE_ID.DIZ", 0, {})]):
        os.makedirs(os.path.join(tree, "R%d" % n))
        lines += ["CD \\R%d" % n,
                  "D:\\TESTUNP.EXE %s U:\\%s %s < NUL > D:\\OUT\\UO%d.TXT"
                  % (run.how, run.archive, run.member, n)]
        lines += keep_level("US%d.TXT" % n)
    lines += ["D:", "ECHO END > D:\\OUT\\END.TXT"]
    with open(os.path.join(dos.tools, "RUN.BAT"), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("latin-1"))
    dos.run_dosbox(["MOUNT D %s" % dos.tools, "MOUNT U %s" % tree], "D")
    failures = 0
    for n, run in enumerate(runs):
        status = dos.level_in("US%d.TXT" % n)
        left = files_under(os.path.join(tree, "R%d" % n))
        output = len(dos.read("UO%d.TXT" % n))
        same = status == run.status and left == run.left and output == run.output
        failures += not same
        print("%s test-unpacker %s %s %s (status %d%s, left %s)"
              % ("same  " if same else "FAILED", run.how, run.archive, run.member, status,
                 ", wrote %d bytes" % output if output else "", sorted(left) or "nothing"))
    memory = files_under(os.path.join(tree, "R%d" % len(runs))).get("FILE_ID.DIZ", b"")
    paragraphs = int(memory) if re.fullmatch(rb"\d+\r\n", memory) else 0
    # DOSBox has 640 KiB of conventional memory: the unpacker, started from
    # its shell, is left the most of it.
    enough = dos.level_in("US%d.TXT" % len(runs)) == 0 and paragraphs > 0x6000
    print("%s test-unpacker memory: %d paragraphs (%d bytes) free in the largest block"
          % ("same  " if enough else "FAILED", paragraphs, paragraphs * 16))
    return failures + (not enough)


def check_host_unpacking(dos: DosboxRunner, linux: str, exe: str) -> int:
    """The same archives described on both hosts through the two builds of
    the tests' unpacker: a folder of stored ZIP, ARJ and LHA archives, each
    given by the MS-DOS host's own calls (unpack_test.exe) to
    test_unpacker.exe on PATH, against the Linux build's /a /z, whose
    DESCRIPT.ION gives each archive's line (ZIP and LHA through its own
    reader first, ARJ through blurbit_test_unpacker).  The number of
    failures."""
    tree = os.path.join(dos.work, "hostunpack")
    # As root the Linux build runs the unpacker as nobody, who must reach
    # the archives: its folder is one that all may pass through.
    linux_top = tempfile.mkdtemp(prefix="bbdos-hostunpack-")
    os.chmod(linux_top, 0o755)
    try:
        return host_unpacking_in(dos, linux, exe, tree, os.path.join(linux_top, "AREA"))
    finally:
        shutil.rmtree(linux_top)


def host_unpacking_in(dos: DosboxRunner, linux: str, exe: str, tree: str,
                      linux_folder: str) -> int:
    """check_host_unpacking, the DOS drive's tree at `tree` and the Linux
    build's folder at `linux_folder`."""
    dos_folder = os.path.join(tree, "AREA")
    os.makedirs(dos_folder)
    missing = unpacker_archives(dos_folder)
    if missing:
        print("SKIPPED host-unpacking (%s missing: tools/packages.d/unpackers.txt)"
              % " and ".join(missing))
        return 1 if os.environ.get("CI") == "true" else 0
    # Stored members alone: the tests' unpacker reads no packed one.
    os.remove(os.path.join(dos_folder, "PACKED.ZIP"))
    archives = sorted(os.listdir(dos_folder))
    linux_unpacker = os.path.join(os.path.dirname(linux), "tests", "blurbit_test_unpacker")
    config = "".join("Archiver %s\n  Ident %s\n  DOS Extract TESTUNP x %%a %%f\n"
                     "  UNIX Extract %s x %%a %%f\nEnd Archiver\n" % (name, ident, linux_unpacker)
                     for name, ident in (("ZIP", "0,504b0304"), ("ARJ", "0,60ea"),
                                         ("LZH", "2,2d6c68")))
    shutil.copytree(dos_folder, linux_folder)
    for folder in (dos_folder, linux_folder):
        with open(os.path.join(folder, "TEST.CFG"), "w") as f:
            f.write(config)
    os.makedirs(os.path.join(tree, "TMP"))
    os.makedirs(os.path.join(tree, "BIN"))
    shutil.copy(os.path.join(os.path.dirname(exe), "test_unpacker.exe"),
                os.path.join(tree, "BIN", "TESTUNP.EXE"))
    shutil.copy(dos.unpack_test, os.path.join(dos.tools, "UT.EXE"))
    os.chmod(linux_folder, 0o755)
    subprocess.run([linux, "/a", "/z" + os.path.join(linux_folder, "TEST.CFG")], cwd=linux_folder,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    with open(os.path.join(linux_folder, "descript.ion"), "rb") as f:
        expected = dict(line.split(b" ", 1) for line in f.read().decode("latin-1").encode()
                        .split(b"\r\n") if line)
    lines = ["@ECHO OFF", "SET PATH=U:\\BIN", "SET TEMP=U:\\TMP", "U:", "CD \\AREA",
             "D:\\UT.EXE TEST.CFG %s > D:\\OUT\\HU.TXT" % " ".join(archives),
             "SET PATH=", "SET TEMP=", "D:", "ECHO END > D:\\OUT\\END.TXT"]
    with open(os.path.join(dos.tools, "RUN.BAT"), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("latin-1"))
    dos.run_dosbox(["MOUNT D %s" % dos.tools, "MOUNT U %s" % tree], "D")
    said = dos.read("HU.TXT").decode("latin-1")
    failures = 0
    for name in archives:
        found = re.search(r"^%s: member \(FILE_ID\.DIZ\) (.*?)\r?$" % re.escape(name), said, re.M)
        got = found.group(1).encode("latin-1") if found else None
        same = got is not None and got == expected.get(name.encode())
        failures += not same
        print("%s host-unpacking %s (MS-DOS %r, Linux %r)"
              % ("same  " if same else "FAILED", name, got, expected.get(name.encode())))
    return failures


def main() -> int:
    linux, exe, work = sys.argv[1:4]
    realdata = sys.argv[4] if len(sys.argv) > 4 else ""
    os.makedirs(work)
    can_mount = differential.can_mount_tmpfs(work)
    cases, failures = [], 0
    for letter, case in dos_cases(realdata or os.path.join(work, "no-real-data")):
        reason, failed = differential.skip_reason(case, can_mount)
        failures += failed
        if not reason:
            cases.append((letter, case))

    def layouts(side: str) -> Dict[str, Layout]:
        return {letter: Layout(os.path.join(work, side, letter), os.path.join(work, side, "none"),
                               letter + ":") for letter, _ in cases}
    linux_layouts, dos_layouts = layouts("linux"), layouts("dos")
    own_drives = {letter: case for letter, case in cases if isinstance(case, Drives)}
    reference = LinuxRunner(os.path.abspath(linux), os.path.join(work, "linux-run"),
                            {letter: layout.tree for letter, layout in linux_layouts.items()
                             if letter not in own_drives})
    # A case on drives of its own has a drive table of its own.
    references = {letter: LinuxRunner(os.path.abspath(linux),
                                      os.path.join(work, "linux-run-" + letter),
                                      {d: os.path.join(linux_layouts[letter].tree, case.folder(d))
                                       for d in case.letters})
                  for letter, case in own_drives.items()}
    dos = DosboxRunner(os.path.abspath(exe), os.path.join(work, "dos-run"))
    try:
        second = dos.run_cases(cases, dos_layouts)
        runs = compared = 0
        for (letter, case), outcome in zip(cases, second):
            expected = (Expected(outcome) if isinstance(case, (CtrlC, Refused))
                        else references.get(letter, reference))
            layout = linux_layouts[letter]
            if isinstance(case, Drives):
                for d in case.letters:
                    os.makedirs(os.path.join(layout.tree, case.folder(d)), exist_ok=True)
            first = expected.run_case(case, layout)
            failures += differential.report(case, first, outcome, expected, dos, RULES)
            runs += len(case.runs)
            compared += len(first.files)
        status, said = dos.far_memory()
        print("%s far-memory (status %d: %s)" % ("same  " if status == 0 else "FAILED", status, said))
        failures += status != 0
        status, said = dos.listing()
        wanted = " ".join(sorted(LISTED))
        listed = status == 0 and said.split("\r\n")[:2] == ["room: " + wanted, "search: " + wanted]
        print("%s directory-listing (status %d: %s)"
              % ("same  " if listed else "FAILED", status, " / ".join(said.split("\r\n")[:2])))
        failures += not listed
        for name, ok, said in dos.unpackers():
            print("%s %s (%s)" % ("same  " if ok else "FAILED", name, said if not ok else "as expected"))
            failures += not ok
        failures += check_test_unpacker(dos, os.path.abspath(exe))
        failures += check_host_unpacking(dos, os.path.abspath(linux), os.path.abspath(exe))
    finally:
        for layout in linux_layouts.values():
            differential.unmount_under(layout.tree)
    print("dos-e2e: %d cases, %d runs in %d DOSBox starts, %d files and directories compared%s"
          % (len(cases), runs, dos.starts, compared,
             "" if can_mount else " (no full-disk case)"))
    print("dos-e2e: %s" % ("all the same" if failures == 0 else "%d failed" % failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
