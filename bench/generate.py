#!/usr/bin/env python3
"""Builds the benchmark workloads of bench/run in one work directory.

    bench/generate.py WORK [--smoke]

The tree it leaves (every list in MS-DOS text, CR LF line ends):

    WORK/prefix/dosdevices/c: -> WORK/c     the drive table of every run
    WORK/prefix/dosdevices/d: -> WORK/d
    WORK/c/w1/FILES.BBS     1. plain streaming: 1,000,000 lines, about 60 MB,
                               counters in braces, some designators, section
                               lines, blank and continuation lines
    WORK/c/w1m/FILES.BBS    1. the same kind of list, 100,000 lines (memory)
    WORK/c/w2/              2. 100,000 files in upper case, and a list naming
                               them all (shuffled) plus 10% missing names
    WORK/c/w3/              3. the same 100,000 names in lower case on disk,
                               the same upper-case list
    WORK/c/w3q/             3. a quarter of it: 25,000 files, 27,500 lines
    WORK/c/AREA001..128,    4. 256 areas of 1,000 files each (upper case) and
    WORK/d/AREA129..256        a list of 1,100 lines each (10% missing)
    WORK/c/AREA.DAT         4. the 256 areas, C:\\AREA001\\ ... D:\\AREA256\\
    WORK/c/AREA64.DAT       4. the first 64 of them, for the scale
    WORK/c/AREA16.DAT       4. the first 16 of them, for the memory
    WORK/c/FAREA.DAT, .IDX  4. the 256 areas in Maximus 3's area file, as SILT
                               writes them (C:\\AREA001\\/)
    WORK/c/AREA1.DAT        7. the first alone, for the cost of the flush
    WORK/c/empty/           6. an empty directory, for the start
    WORK/c/w8/              8. a tree three levels deep, 10 x 10 x 100: 10,000
                               directories at the bottom, each with a 10-line
                               FILES.BBS and its 10 files
    WORK/c/w8s/             8. the same kind of tree, 10 x 10 x 10: 1,000
    WORK/manifest.json      sizes and the number of entries each run writes

--smoke makes the same tree with tiny sizes.  The tree is made afresh when
the manifest is missing or was made for other sizes.
"""
import json
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import area_dat  # noqa: E402
import farea_dat  # noqa: E402

FULL = {
    "w1_lines": 1_000_000,
    "w1m_lines": 100_000,
    "w2_files": 100_000,
    "w3q_files": 25_000,
    "w4_areas": 256,
    "w4_small_areas": 64,
    "w4_tiny_areas": 16,
    "w4_files": 1_000,
    "w8_shape": [10, 10, 100],
    "w8s_shape": [10, 10, 10],
    "w4_farea": 1,
    "w7_one_area": 1,
}
SMOKE = {
    "w1_lines": 2_000,
    "w1m_lines": 200,
    "w2_files": 400,
    "w3q_files": 100,
    "w4_areas": 8,
    "w4_small_areas": 2,
    "w4_tiny_areas": 1,
    "w4_files": 20,
    "w8_shape": [4, 4, 4],
    "w8s_shape": [2, 2, 2],
    "w4_farea": 1,
    "w7_one_area": 1,
}

WORDS = ("archive utility game editor text small fast shareware version "
         "update docs source patch driver viewer sound graphics demo "
         "terminal offline reader door tools library compiler modem "
         "backup disk menu font printer fix beta release registered").split()
EXTENSIONS = ("ZIP", "ARJ", "LZH", "TXT", "EXE", "ARC")


def file_name(prefix, number):
    """An 8.3 name, upper case: prefix letter, seven digits, extension."""
    return "%s%07d.%s" % (prefix, number, EXTENSIONS[number % len(EXTENSIONS)])


def description(rng):
    """About 40 characters: a counter in braces, sometimes a designator."""
    words = []
    while sum(len(w) + 1 for w in words) < rng.randint(28, 50):
        words.append(rng.choice(WORDS))
    text = "{%02d} %s" % (rng.randint(0, 99), " ".join(words).capitalize())
    if rng.random() < 0.2:
        text = rng.choice(("/t", "/b", "/tb")) + " " + text
    return text


def entry_line(name, rng):
    # Names are padded to the description column, as most BBS lists are.
    return "%-13s %s\r\n" % (name, description(rng))


def write_list(path, lines):
    with open(path, "w", encoding="ascii", newline="") as f:
        f.writelines(lines)


def line_kind(i):
    """What line i of a streaming list is: most are entries."""
    if i % 97 == 50:
        return "section"       # its first word is taken as a name with /n
    if i % 89 == 60:
        return "blank"         # passed over
    if i % 83 == 70:
        return "continued"     # begins with a space: passed over
    return "entry"


def streaming_lines(count, rng):
    """Entry lines with the other kinds a real list holds between them."""
    for i in range(count):
        kind = line_kind(i)
        if kind == "section":
            yield "------ New uploads %d ------\r\n" % i
        elif kind == "blank":
            yield "\r\n"
        elif kind == "continued":
            yield "              (continued) %s\r\n" % description(rng)
        else:
            yield entry_line(file_name("F", i), rng)


def streaming_entries(count):
    """Lines of a streaming list that a /n run writes."""
    return sum(1 for i in range(count) if line_kind(i) in ("entry", "section"))


def make_files(directory, names):
    os.makedirs(directory, exist_ok=True)
    for name in names:
        os.close(os.open(os.path.join(directory, name),
                         os.O_CREAT | os.O_WRONLY, 0o644))


def area_list(names, missing_prefix, rng):
    """Every name, plus one missing name for every ten, in shuffled order."""
    entries = list(names)
    entries += [file_name(missing_prefix, i) for i in range(len(names) // 10)]
    rng.shuffle(entries)
    return [entry_line(n, rng) for n in entries]


def tree_folders(shape):
    """The bottom folders of a tree of that shape, e.g. T01/M02/L003."""
    for top in range(shape[0]):
        for middle in range(shape[1]):
            for low in range(shape[2]):
                yield "T%02d/M%02d/L%03d" % (top, middle, low)


def make_tree(root, shape, rng):
    """Each bottom folder: 10 files, and a list naming them."""
    count = 0
    for folder in tree_folders(shape):
        names = [file_name("T", count * 10 + i) for i in range(10)]
        make_files(os.path.join(root, folder), names)
        write_list(os.path.join(root, folder, "FILES.BBS"),
                   [entry_line(n, rng) for n in names])
        count += 1
    return count


def area_record(directory):
    # The list path stays empty: FILES.BBS in the directory.
    name = directory.rstrip("\\").rsplit("\\", 1)[-1]
    return area_dat.record(area_dat.Area(name, directory))


def generate(work, sizes):
    rng = random.Random(6)
    for drive in ("c", "d"):
        os.makedirs(os.path.join(work, drive), exist_ok=True)
    devices = os.path.join(work, "prefix", "dosdevices")
    os.makedirs(devices, exist_ok=True)
    for drive in ("c", "d"):
        link = os.path.join(devices, drive + ":")
        if not os.path.lexists(link):
            os.symlink(os.path.join(work, drive), link)
    c = os.path.join(work, "c")
    d = os.path.join(work, "d")

    for key, directory in (("w1_lines", "w1"), ("w1m_lines", "w1m")):
        os.makedirs(os.path.join(c, directory), exist_ok=True)
        write_list(os.path.join(c, directory, "FILES.BBS"),
                   streaming_lines(sizes[key], rng))

    names = [file_name("F", i) for i in range(sizes["w2_files"])]
    lines = area_list(names, "X", rng)
    make_files(os.path.join(c, "w2"), names)
    write_list(os.path.join(c, "w2", "FILES.BBS"), lines)
    make_files(os.path.join(c, "w3"), [n.lower() for n in names])
    write_list(os.path.join(c, "w3", "files.bbs"), lines)
    quarter = names[:sizes["w3q_files"]]
    make_files(os.path.join(c, "w3q"), [n.lower() for n in quarter])
    write_list(os.path.join(c, "w3q", "files.bbs"), area_list(quarter, "X", rng))

    records, fareas = [], []
    half = sizes["w4_areas"] // 2
    for area in range(1, sizes["w4_areas"] + 1):
        letter, root = ("C", c) if area <= half else ("D", d)
        directory = "AREA%03d" % area
        names = [file_name("A", area * 10_000 + i) for i in range(sizes["w4_files"])]
        make_files(os.path.join(root, directory), names)
        write_list(os.path.join(root, directory, "FILES.BBS"),
                   area_list(names, "X", rng))
        records.append(area_record("%s:\\%s\\" % (letter, directory)))
        # SILT adds "/" to every download path.
        fareas.append(farea_dat.Area(directory, "%s:\\%s\\/" % (letter, directory)))
    farea_dat.write(os.path.join(c, "FAREA.DAT"), fareas)
    with open(os.path.join(c, "AREA.DAT"), "wb") as f:
        f.write(b"".join(records))
    with open(os.path.join(c, "AREA64.DAT"), "wb") as f:
        f.write(b"".join(records[:sizes["w4_small_areas"]]))
    with open(os.path.join(c, "AREA16.DAT"), "wb") as f:
        f.write(b"".join(records[:sizes["w4_tiny_areas"]]))
    with open(os.path.join(c, "AREA1.DAT"), "wb") as f:
        f.write(b"".join(records[:sizes["w7_one_area"]]))
    os.makedirs(os.path.join(c, "empty"), exist_ok=True)

    manifest = dict(sizes)
    manifest["w8_folders"] = make_tree(os.path.join(c, "w8"), sizes["w8_shape"], rng)
    manifest["w8s_folders"] = make_tree(os.path.join(c, "w8s"), sizes["w8s_shape"], rng)
    # With /n every line is written but the blank and continuation ones.
    manifest["w1_entries"] = streaming_entries(sizes["w1_lines"])
    manifest["w1m_entries"] = streaming_entries(sizes["w1m_lines"])
    # Entries each run writes: every line that names a file on disk.
    manifest["w2_entries"] = sizes["w2_files"]
    manifest["w3q_entries"] = sizes["w3q_files"]
    manifest["w4_entries_per_area"] = sizes["w4_files"]
    with open(os.path.join(work, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)
    return manifest


def ensure(work, smoke):
    """The manifest of a tree made for these sizes, made afresh if needed."""
    sizes = SMOKE if smoke else FULL
    try:
        with open(os.path.join(work, "manifest.json")) as f:
            manifest = json.load(f)
        if all(manifest.get(k) == v for k, v in sizes.items()):
            return manifest
    except (OSError, ValueError):
        pass
    for part in ("c", "d", "prefix"):
        shutil.rmtree(os.path.join(work, part), ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    return generate(work, sizes)


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--smoke"]
    if len(args) != 1:
        sys.exit("usage: bench/generate.py WORK [--smoke]")
    print(json.dumps(ensure(os.path.abspath(args[0]), "--smoke" in sys.argv),
                     sort_keys=True))
