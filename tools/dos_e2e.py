#!/usr/bin/env python3
"""blurbit.exe for MS-DOS under DOSBox against the Linux build.

Both builds run the same list of runs, in the same order, over copies of the
same fixture trees, seen through the same drive letters:

  C:  the main tree: a host directory, mounted in DOSBox; on Linux a drive
      of a Wine-style prefix (dosdevices/c:) that the Linux build reads.
  A:  a read-only DESCRIPT.ION, and a hidden one in A:\HIDDEN: a FAT floppy
      image in DOSBox, with the attributes set by mattrib (DOSBox keeps no
      attributes on a host directory, but reports them from an image); on
      Linux a directory whose DESCRIPT.ION has no write bit, and one hidden
      by its user.DOSATTRIB.
  B:  a full disk: a FAT floppy image filled up but for a few clusters in
      DOSBox; a 64 KiB tmpfs on Linux.  Skipped (and said so) where no
      tmpfs can be mounted.
  E:  DOS only: Ctrl-C while a DESCRIPT.ION is replaced, by break_test.exe
      (built beside blurbit.exe): the status is 3 and the old file, or none,
      is all that is left.

DOSBox starts once for all the runs but the full disk's (see run_dos): a
batch file runs them one after the other and writes each run's exit status
with IF ERRORLEVEL.  Compared, for
every run: standard output (CR LF turned into LF) and the exit status; then,
for every drive, every file and directory left behind, by name regardless of
case, kind and bytes.  Not compared: attributes (the hidden bit): DOSBox
keeps none, neither on a host directory nor on an image (setting them
succeeds and changes nothing).  FILLER.BIN, the file that fills the DOS
floppy, exists only there and is left out.

Usage: dos_e2e.py LINUX_BLURBIT DOS_BLURBIT_EXE WORK_DIR [REALDATA_DIR]
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import area_dat  # noqa: E402

Area = area_dat.Area


def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("latin-1"))


# --- fixtures: each writes into the template of the drives

BASIC_LIST = (
    b"EDITOR.ZIP  [03] Small text editor\r\nGAME.ARJ /t Space game\r\n"
    b"game2.arj /b [12] Second game\r\nMISSING.ZIP Not here\r\n   INDENT.ZIP Indented\r\n"
    b"NOSPACE.ZIP\r\nUTIL.LZH /tb {5} (7) [9] Utility with brackets\r\n"
    b"CYR.ZIP \x8f\xe0\xa8\xa2\xa5\xe2 (CP866)\r\nLONG.ZIP " + b"x" * 300 + b"\r\n\r\n"
    b"---------------------------- separator\r\nDESIG.ZIP /t\r\nCOUNT.ZIP [7]\r\n"
    b"*.ZIP A pattern names no file\r\nGAM?.ARJ Nor does this one\r\n"
    b"SUB A directory is there too\r\n"
    b"TAIL.ZIP last line\x1aAFTER.ZIP after Ctrl-Z\r\n"
)
BASIC_FILES = ["EDITOR.ZIP", "GAME.ARJ", "GAME2.ARJ", "INDENT.ZIP", "NOSPACE.ZIP", "UTIL.LZH",
               "CYR.ZIP", "LONG.ZIP", "DESIG.ZIP", "COUNT.ZIP", "TAIL.ZIP", "AFTER.ZIP"]


def basic_area(directory):
    put(os.path.join(directory, "FILES.BBS"), BASIC_LIST)
    for name in BASIC_FILES:
        put(os.path.join(directory, name), b"")
    os.makedirs(os.path.join(directory, "SUB"), exist_ok=True)


def build_tree(c, a, b, realdata):
    """The fixtures, and the runs over them: (cwd, arguments) pairs."""
    runs = []
    # The line rules, with each switch.
    for name, args in [("BASIC", ""), ("STRIP", "/s"), ("KEEP", "/l /n"), ("BRACE", "/s /c{"),
                       ("PAREN", "-S -C(")]:
        basic_area(os.path.join(c, name))
        runs.append(("C:\\" + name, args))
    # Line feeds alone and no line end at the close.
    put(os.path.join(c, "LF", "FILES.BBS"), b"ONE.ZIP First\nTWO.ZIP /b [1] Second\nthree.zip Third")
    for name in ["ONE.ZIP", "TWO.ZIP", "THREE.ZIP"]:
        put(os.path.join(c, "LF", name), b"")
    runs.append(("C:\\LF", ""))
    # The last run's DESCRIPT.ION, replaced twice; a lower-case one too.
    basic_area(os.path.join(c, "OLD"))
    put(os.path.join(c, "OLD", "DESCRIPT.ION"), b"OLD.ZIP old\r\n")
    runs += [("C:\\OLD", ""), ("C:\\OLD", "/s")]
    basic_area(os.path.join(c, "LOWER"))
    put(os.path.join(c, "LOWER", "descript.ion"), b"OLD.ZIP old\r\n")
    runs.append(("C:\\LOWER", ""))
    # Nothing listed is there: the old DESCRIPT.ION goes.
    put(os.path.join(c, "EMPTY", "FILES.BBS"), b"MISSING.ZIP Not here\r\n")
    put(os.path.join(c, "EMPTY", "DESCRIPT.ION"), b"OLD.ZIP old\r\n")
    runs.append(("C:\\EMPTY", ""))
    # No list, and a directory where the list should be.
    os.makedirs(os.path.join(c, "NOLIST"))
    os.makedirs(os.path.join(c, "LISTDIR", "FILES.BBS"))
    runs += [("C:\\NOLIST", ""), ("C:\\LISTDIR", "")]
    # The root of the drive.
    runs.append(("C:\\", ""))
    # A list longer than one buffer of either build (64 KiB on Linux, 2 KiB
    # on DOS), lines of every length up to past the longest kept.
    lines = []
    for i in range(3000):
        lines.append(b"F%07d.ZIP /b [%d] Description number %d of a long list" % (i, i % 50, i)
                     + b" padded" * (i % 40) + b"\r\n")
    put(os.path.join(c, "LONG", "FILES.BBS"), b"".join(lines))
    for i in range(0, 3000, 7):
        put(os.path.join(c, "LONG", "F%07d.ZIP" % i), b"")
    runs += [("C:\\LONG", ""), ("C:\\LONG", "/s /n")]
    # Help, bad switches, words too long for their fields, a command tail
    # of 120 characters (127 at most), whose last word counts.
    for args in ["/?", "-?", "HELP", "/cx", "/q", "/xABCDEFGHIJ", "/fC:\\" + "D\\" * 37 + "AREA.DAT",
                 "/s /l /n /c{ /xQRST " * 5 + "/s /l /n /xQRST /c("]:
        runs.append(("C:\\BASIC", args))

    # An AREA.DAT of our own: areas on C: with lists here and elsewhere,
    # a missing directory, a message-only area, an excluded drive.
    areas = os.path.join(c, "AREAS")
    basic_area(os.path.join(areas, "ONE"))
    basic_area(os.path.join(areas, "TWO"))
    put(os.path.join(areas, "LISTS", "TWO.BBS"), b"EDITOR.ZIP From a list kept elsewhere\r\n")
    area_dat.write(os.path.join(areas, "AREA.DAT"), [
        Area("One", "C:\\AREAS\\ONE\\"),
        Area("Messages"),
        Area("Two", "C:\\AREAS\\TWO\\", "C:\\AREAS\\LISTS\\TWO.BBS"),
        Area("Missing", "C:\\AREAS\\GONE\\"),
        Area("Floppy", "Q:\\FILES\\"),
        Area("ALongAreaName", "c:\\areas\\one\\"),
    ])
    runs += [("C:\\", "/fC:\\AREAS\\AREA.DAT"), ("C:\\AREAS", "/fAREA.DAT /xQ /s")]
    # 256 areas, and one more.
    many = os.path.join(c, "MANY")
    records = []
    for i in range(257):
        d = os.path.join(many, "A%03d" % i)
        put(os.path.join(d, "FILES.BBS"), b"F.ZIP Area %d\r\nG.ZIP missing\r\n" % i)
        put(os.path.join(d, "F.ZIP"), b"")
        records.append(Area("Area%03d" % i, "C:\\MANY\\A%03d\\" % i))
        if i % 50 == 0:
            records.append(Area("Msg%03d" % i))
    area_dat.write(os.path.join(many, "AREA256.DAT"), records[:-1])
    area_dat.write(os.path.join(many, "AREA257.DAT"), records)
    runs += [("C:\\", "/fC:\\MANY\\AREA256.DAT"), ("C:\\", "/fC:\\MANY\\AREA257.DAT /s")]
    # Areas whose directories take 50 to 72 characters: DOS's own limit on
    # a path is about 64, the program's 79 with the list's name.
    deep = []
    for length in [50, 60, 63, 64, 65, 66, 67, 68, 70, 71, 72]:
        directory = deep_directory(length)
        basic_area(host_path(c, directory.encode()))
        deep.append(Area("Deep%d" % length, directory))
    area_dat.write(os.path.join(c, "DEEP", "AREA.DAT"), deep)
    runs.append(("C:\\", "/fC:\\DEEP\\AREA.DAT"))
    # Area files that are none: a list, an empty file, three bytes, a record
    # length too short for the fields, a directory, nothing at all.
    bad = os.path.join(c, "NOTAREA")
    put(os.path.join(bad, "EMPTY.DAT"), b"")
    put(os.path.join(bad, "SHORT.DAT"), b"ADA")
    put(os.path.join(bad, "LENGTH.DAT"),
        area_dat.record(Area("Short", "C:\\BASIC\\"), length_field=100))
    for args in ["/fC:\\BASIC\\FILES.BBS", "/fC:\\NOTAREA\\EMPTY.DAT", "/fC:\\NOTAREA\\SHORT.DAT",
                 "/fC:\\NOTAREA\\LENGTH.DAT", "/fC:\\NOTAREA", "/fC:\\NOTAREA\\NONE.DAT"]:
        runs.append(("C:\\", args))

    # The real AREA.DAT files, their paths turned into the C:\ paths they
    # were compiled from, and the areas they name (some of them missing).
    if realdata:
        real = os.path.join(c, "REAL")
        os.makedirs(real)
        for kind, name in [("small", "SMALL.DAT"), ("small_fwdslash", "SMALLFWD.DAT"),
                           ("large", "LARGE.DAT")]:
            areas = read_real_areas(os.path.join(realdata, "maximus", kind, "AREA.DAT"))
            area_dat.write(os.path.join(real, name), areas)
            for n, area in enumerate(areas):
                if area.directory and n % 3 != 2:
                    basic_area(host_path(c, area.directory))
                if area.list and n % 2 == 0:
                    put(host_path(c, area.list), b"EDITOR.ZIP From the area's own list\r\n")
            runs += [("C:\\", "/fC:\\REAL\\" + name), ("C:\\", "/fC:\\REAL\\%s /s /xQ" % name)]
        # The real list of a document collection, beside its entries.
        docs = os.path.join(c, "DOCS")
        os.makedirs(docs)
        shutil.copy(os.path.join(realdata, "superhackerdocs", "FILES.BBS"), docs)
        with open(os.path.join(realdata, "superhackerdocs", "entries.tsv"), encoding="latin-1") as f:
            for line in f:
                kind, name = line.rstrip("\n").split("\t")
                if kind == "dir":
                    os.makedirs(os.path.join(docs, name), exist_ok=True)
                else:
                    put(os.path.join(docs, name), b"")
        runs += [("C:\\DOCS", ""), ("C:\\DOCS", "/s")]

    # Today's readers: continuation lines, UTF-8 from CP866 with the names
    # as the disk spells them, and what an old DESCRIPT.ION holds kept (one
    # small enough for the room the DOS build has).
    readers = (b"4DOSUTIL.ZIP 12/15/2010 06:34 PM  11258 Bytes\r\n"
               b"             | Utilities for 4DOS\r\n"
               b"             +  and batch files  \r\n"
               b"game.arj /t \x8f\xe0\xa8\xa2\xa5\xe2 game\r\n"
               b"\tTABBED continuation\r\n"
               b"MISSING.ZIP Not here\r\n"
               b"   | continues a missing file\r\n")
    for name in ["READERS", "KEEPOLD"]:
        put(os.path.join(c, name, "FILES.BBS"), readers)
        for file in ["4DOSUTIL.ZIP", "GAME.ARJ", "TYPED.TXT"]:
            put(os.path.join(c, name, file), b"")
    put(os.path.join(c, "KEEPOLD", "DESCRIPT.ION"),
        b"GAME.ARJ old\x04\x01data\r\nTYPED.TXT Typed by hand \x82\r\nGONE.ZIP gone\r\n")
    runs += [("C:\\READERS", "/m"), ("C:\\READERS", "/u866 /m"), ("C:\\READERS", "/u1250"),
             ("C:\\KEEPOLD", "/k"), ("C:\\KEEPOLD", "/k /m /u866"), ("C:\\KEEPOLD", "/k /u")]
    if realdata:
        runs.append(("C:\\DOCS", "/u866"))

    # A read-only DESCRIPT.ION: refused, kept.  A hidden one, replaced twice.
    basic_area(a)
    put(os.path.join(a, "DESCRIPT.ION"), b"OLD.ZIP old\r\n")
    runs.append(("A:\\", ""))
    basic_area(os.path.join(a, "HIDDEN"))
    put(os.path.join(a, "HIDDEN", "DESCRIPT.ION"), b"OLD.ZIP old\r\n")
    runs += [("A:\\HIDDEN", ""), ("A:\\HIDDEN", "/s")]
    # A full disk: the write fails, the old DESCRIPT.ION stays.
    if b:
        put(os.path.join(b, "FILES.BBS"), b"".join(
            b"FILE%04d.ZIP A description of this file\r\n" % i for i in range(1000, 1800)))
        put(os.path.join(b, "DESCRIPT.ION"), b"OLD.ZIP old\r\n")
        runs.append(("B:\\", "/n"))
    return runs


def deep_directory(length):
    """"C:\\DEEP\\...\\" of `length` characters, in names of up to 8."""
    rest = length - len("C:\\DEEP\\")
    full = (rest - 2) // 8
    return "C:\\DEEP\\" + "DDDDDDD\\" * full + "E" * (rest - 8 * full - 1) + "\\"


def read_real_areas(path):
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


def dos_path(path):
    """The area compiler's host path, back to the C:\\ path it came from."""
    if not path:
        return path
    if path.startswith(b"//var/max/"):
        path = path[len(b"//var/max/"):]
    return b"C:" + path.replace(b"/", b"\\")


def host_path(c, dos):
    parts = [p for p in os.fsdecode(dos[3:]).split("\\") if p]
    return os.path.join(c, *parts)


# --- the two builds

def level(status):
    """What the batch file can tell of an exit status."""
    return "E%d" % min(status, 4)


def keep_level(name):
    """Batch lines that write the last run's exit status to D:\\OUT\\NAME."""
    lines = ["SET RC=E0"]
    lines += ["IF ERRORLEVEL %d SET RC=E%d" % (i, i) for i in range(1, 5)]
    # DOSBox loses the first redirection after a run that used files: one
    # that writes nothing of use takes the loss.
    return lines + ["ECHO x > D:\\OUT\\LOST.TXT", "ECHO %%RC%% > D:\\OUT\\%s" % name]


# Ctrl-C while a DESCRIPT.ION is replaced, where there was one and where
# there was none: E:\OLD and E:\NEW, DOS only.
BREAK_CASES = ["OLD", "NEW"]
OLD_DESCRIPTION = b"OLD.ZIP old\r\n"


def batch_file(runs, numbers, breaks):
    """The runs of one DOSBox start: those whose numbers are given."""
    lines = ["@ECHO OFF"]
    for n in numbers:
        cwd, args = runs[n]
        lines += [cwd[:2], "CD " + (cwd[2:] or "\\"),
                  "D:\\BLURBIT.EXE %s > D:\\OUT\\O%d.TXT" % (args, n)]
        lines += keep_level("S%d.TXT" % n)
    for name in breaks:
        lines += ["E:", "CD \\" + name, "D:\\BREAK.EXE E:\\%s\\DESCRIPT.ION" % name]
        lines += keep_level("B%s.TXT" % name)
    lines += ["D:", "ECHO x > D:\\OUT\\LOST.TXT", "ECHO END > D:\\OUT\\END.TXT"]
    return "".join(line + "\r\n" for line in lines)


def check_breaks(work):
    """What the Ctrl-C runs left: the status, and the old file alone."""
    failures = 0
    for name in BREAK_CASES:
        with open(os.path.join(work, "dosrun", "OUT", "B%s.TXT" % name), "rb") as f:
            status = f.read().strip().decode("latin-1")
        directory = os.path.join(work, "dos", "E", name)
        left = {entry: open(os.path.join(directory, entry), "rb").read()
                for entry in os.listdir(directory)}
        wanted = {"DESCRIPT.ION": OLD_DESCRIPTION} if name == "OLD" else {}
        if status != "E3" or left != wanted:
            failures += 1
            print("FAILED Ctrl-C in E:\\%s: exit status %s (wanted E3), left %s"
                  % (name, status, sorted(left)))
    return failures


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
"""


def run_dos(exe, work, runs, drives):
    tools = os.path.join(work, "dosrun")
    os.makedirs(os.path.join(tools, "OUT"))
    shutil.copy(exe, os.path.join(tools, "BLURBIT.EXE"))
    shutil.copy(os.path.join(os.path.dirname(exe), "break_test.exe"),
                os.path.join(tools, "BREAK.EXE"))
    for name in BREAK_CASES:
        os.makedirs(os.path.join(work, "dos", "E", name))
    put(os.path.join(work, "dos", "E", "OLD", "DESCRIPT.ION"), OLD_DESCRIPTION)
    put(os.path.join(work, "dosbox.conf"), DOSBOX_CONF)
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=home)
    env.pop("DISPLAY", None)
    out = os.path.join(tools, "OUT")
    # DOSBox 0.74 mixes up two FAT images that are both written in one
    # start: after a DESCRIPT.ION was replaced in a directory of A:, the
    # writes on the full B: no longer fail, and B:'s FAT is damaged.  The
    # full disk gets a start of its own.
    on_b = [n for n, (cwd, _) in enumerate(runs) if cwd.startswith("B:")]
    starts = [([n for n in range(len(runs)) if n not in on_b], "CDEA", BREAK_CASES)]
    if on_b:
        starts.append((on_b, "DB", []))
    for numbers, letters, breaks in starts:
        put(os.path.join(tools, "RUN.BAT"), batch_file(runs, numbers, breaks))
        command = ["dosbox", "-conf", os.path.join(work, "dosbox.conf")]
        for letter in letters:
            if letter == "D":
                command += ["-c", "mount d " + tools]
            elif letter == "E":
                command += ["-c", "mount e " + os.path.join(work, "dos", "E")]
            elif letter == "C":
                command += ["-c", "mount c " + drives["C"]]
            else:
                command += ["-c", "imgmount %s %s -t floppy" % (letter.lower(), drives[letter])]
        command += ["-c", "d:", "-c", "CALL RUN.BAT", "-c", "exit"]
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=600, check=False)
        end = os.path.join(out, "END.TXT")
        if not os.path.exists(end):
            sys.exit("dos-e2e: DOSBox did not get to the end of the runs")
        os.remove(end)
    results = []
    for n in range(len(runs)):
        with open(os.path.join(out, "O%d.TXT" % n), "rb") as f:
            output = f.read()
        with open(os.path.join(out, "S%d.TXT" % n), "rb") as f:
            status = f.read().strip().decode("latin-1")
        results.append((output, status))
    return results


def run_linux(program, work, runs, drives):
    prefix = os.path.join(work, "prefix")
    os.makedirs(os.path.join(prefix, "dosdevices"))
    for letter, where in drives.items():
        os.symlink(where, os.path.join(prefix, "dosdevices", letter.lower() + ":"))
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "WINEPREFIX": prefix,
           "HOME": os.path.join(work, "home")}
    results = []
    for cwd, args in runs:
        where = os.path.join(drives[cwd[0]], *[p for p in cwd[3:].split("\\") if p])
        done = subprocess.run([program] + args.split(), cwd=where, env=env,
                              stdout=subprocess.PIPE, timeout=60, check=False)
        results.append((done.stdout, level(done.returncode)))
    return results


# --- what is left behind

def manifest(root, leave_out=()):
    entries = []
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root).upper()
            if relative in leave_out:
                continue
            if os.path.isdir(path):
                entries.append((relative, "dir"))
            else:
                with open(path, "rb") as f:
                    entries.append((relative, hashlib.sha1(f.read()).hexdigest()))
    return sorted(entries)


def make_image(path, source, read_only=(), hidden=(), fill=False):
    subprocess.run(["mkfs.fat", "-C", path, "1440"], check=True, stdout=subprocess.DEVNULL)
    for name in sorted(os.listdir(source)):
        subprocess.run(["mcopy", "-s", "-i", path, os.path.join(source, name), "::" + name],
                       check=True)
    for name in read_only:
        subprocess.run(["mattrib", "-i", path, "+r", "::" + name], check=True)
    for name in hidden:
        subprocess.run(["mattrib", "-i", path, "+h", "::" + name], check=True)
    if fill:
        listing = subprocess.run(["mdir", "-i", path, "::"], check=True, stdout=subprocess.PIPE)
        free = int(re.sub(r"\D", "", re.search(r"([\d ]+) bytes free", listing.stdout.decode()).group(1)))
        filler = path + ".filler"
        with open(filler, "wb") as f:
            f.write(b"\0" * (free - 2048))  # four clusters stay free
        subprocess.run(["mcopy", "-i", path, filler, "::FILLER.BIN"], check=True)


def unpack_image(path, into):
    os.makedirs(into)
    subprocess.run(["mcopy", "-s", "-n", "-i", path, "::*", into], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    linux, exe, work = sys.argv[1:4]
    realdata = sys.argv[4] if len(sys.argv) > 4 else ""
    full_disk = os.environ.get("BLURBIT_DOS_FULL_DISK", "")  # a tmpfs of 64 KiB, or ""
    template = os.path.join(work, "template")
    parts = {letter: os.path.join(template, letter) for letter in "CAB"}
    runs = build_tree(parts["C"], parts["A"], parts["B"] if full_disk else "", realdata)

    # DOSBox's drives.
    dos = os.path.join(work, "dos")
    shutil.copytree(parts["C"], os.path.join(dos, "C"), symlinks=True)
    dos_drives = {"C": os.path.join(dos, "C"), "A": os.path.join(dos, "a.img")}
    make_image(dos_drives["A"], parts["A"], read_only=["DESCRIPT.ION"],
               hidden=["HIDDEN/DESCRIPT.ION"])
    if full_disk:
        dos_drives["B"] = os.path.join(dos, "b.img")
        make_image(dos_drives["B"], parts["B"], fill=True)
    # The Linux build's.
    lin = os.path.join(work, "linux")
    linux_drives = {"C": os.path.join(lin, "C"), "A": os.path.join(lin, "A")}
    shutil.copytree(parts["C"], linux_drives["C"], symlinks=True)
    shutil.copytree(parts["A"], linux_drives["A"], symlinks=True)
    os.chmod(os.path.join(linux_drives["A"], "DESCRIPT.ION"), 0o444)
    # Hidden as the Linux build keeps it: the attribute Wine and Samba use.
    os.setxattr(os.path.join(linux_drives["A"], "HIDDEN", "DESCRIPT.ION"), "user.DOSATTRIB", b"0x2")
    if full_disk:
        linux_drives["B"] = full_disk
        for name in os.listdir(parts["B"]):
            shutil.copy(os.path.join(parts["B"], name), full_disk)

    dos_results = run_dos(exe, work, runs, dos_drives)
    linux_results = run_linux(linux, os.path.join(work, "linux-run"), runs, linux_drives)

    failures = 0
    for n, ((cwd, args), (lout, lstatus), (dout, dstatus)) in enumerate(
            zip(runs, linux_results, dos_results)):
        lout, dout = lout.replace(b"\r\n", b"\n"), dout.replace(b"\r\n", b"\n")
        if lout != dout or lstatus != dstatus:
            failures += 1
            print("FAILED run %d: %s> blurbit %s" % (n, cwd, args))
            if lstatus != dstatus:
                print("  exit status: Linux %s, DOS %s" % (lstatus, dstatus))
            if lout != dout:
                print("  standard output differs:")
                ltext, dtext = lout.decode("latin-1").splitlines(), dout.decode("latin-1").splitlines()
                for i, (l, d) in enumerate(zip(ltext + [""] * len(dtext), dtext + [""] * len(ltext))):
                    if l != d:
                        print("  line %d\n    Linux: %r\n    DOS:   %r" % (i + 1, l, d))
                        break

    failures += check_breaks(work)

    unpack_image(dos_drives["A"], os.path.join(dos, "A"))
    left = [("C:", manifest(linux_drives["C"]), manifest(dos_drives["C"])),
            ("A:", manifest(linux_drives["A"]), manifest(os.path.join(dos, "A")))]
    if full_disk:
        unpack_image(dos_drives["B"], os.path.join(dos, "B"))
        left.append(("B:", manifest(full_disk), manifest(os.path.join(dos, "B"), ["FILLER.BIN"])))
    files = 0
    for drive, lfiles, dfiles in left:
        files += len(lfiles)
        if lfiles != dfiles:
            failures += 1
            print("FAILED files left on %s" % drive)
            for entry in sorted(set(lfiles) ^ set(dfiles))[:20]:
                print("  %s %s" % ("Linux only:" if entry in lfiles else "DOS only:  ", entry))

    print("dos-e2e: %d runs and %d Ctrl-C runs in %d DOSBox starts, %d files and directories"
          " compared%s" % (len(runs), len(BREAK_CASES), 2 if full_disk else 1, files,
                           "" if full_disk else " (no full-disk case)"))
    print("dos-e2e: %s" % ("all the same" if failures == 0 else "%d differences" % failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
