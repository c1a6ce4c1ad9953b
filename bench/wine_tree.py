"""The Wine workload of bench/run (--wine): /r over workload 8's unchanged
tree with the Windows build under Wine, against the Linux build in the
same tree, in pairs.

Both run with one Wine prefix of the bench's own, made once beside the
program (wineboot, some 10 s) and kept there, whose drive T: is the work
tree's c, so that both name every folder alike (T:\\w8\\T00\\M00\\L000) and
no folder comes near the 66 characters a path may have.  A wineserver is
kept up while the pairs run, as a sysop's Wine session would keep one, and
stopped at the end.  Every DESCRIPT.ION of the tree must keep its inode
and time through the timed runs: the tree is unchanged for both builds.
"""
import os
import resource
import shutil
import statistics
import subprocess
import time

import generate

WINE_SETTINGS = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
                 "WINEARCH": "win64"}


# Wine 8 keeps two descriptors open in a Windows program for each Unix
# program it starts for it (measured: CreateProcess of /bin/sh fails with
# ERROR_BAD_EXE_FORMAT after 1,992 starts under `ulimit -n 4000`, after
# 9,992 under 20,000), and blurbit.exe starts one, its mode helper, for
# each DESCRIPT.ION it puts in place: none in this unchanged tree, whose
# files the untimed runs have made as both builds make them.  Wine raises
# its own soft limit to the hard one, so the hard limit must have room for
# Wine's own: raised where the bench may (as root with CAP_SYS_RESOURCE).
# Where it may not, both builds run `/r` once in each of the tree's top
# folders instead, as the README shares a tree among runs.
def descriptors_needed(folders):
    return 4096


def room_for(folders):
    needed = descriptors_needed(folders)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard >= needed:
        return True
    try:
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, needed))
    except (ValueError, OSError):
        return False
    return True


def skipped(reason):
    """CI has Wine and the Windows build: there a missing one is a failure."""
    if os.environ.get("CI") == "true":
        return ["the Wine workload can't run: %s" % reason]
    print("bench: the Wine workload is skipped: %s" % reason)
    return []


def ensure_prefix(prefix, env, tree_drive):
    """The bench's prefix, made once, with drive T: leading to `tree_drive`."""
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix)
        for step in (["wineboot", "-i"], ["wineserver", "-w"]):
            subprocess.run(step, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
    link = os.path.join(prefix, "dosdevices", "t:")
    if os.path.islink(link) or os.path.exists(link):
        os.unlink(link)
    os.symlink(tree_drive, link)


def descript_ions(tree, shape):
    """Each bottom folder's DESCRIPT.ION: its inode and time."""
    state = {}
    for folder in generate.tree_folders(shape):
        st = os.stat(os.path.join(tree, folder, "descript.ion"))
        state[folder] = (st.st_ino, st.st_mtime_ns)
    return state


def timed(argv, folders, env):
    """The time of `argv` run in each of `folders`, one after the other."""
    os.sync()  # the last run's writes are not this run's cost
    start = time.perf_counter()
    for cwd in folders:
        done = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        if done.returncode != 0:
            raise SystemExit("bench: %s in %s failed (exit %d): %s"
                             % (" ".join(argv), cwd, done.returncode, done.stderr.decode()))
    return time.perf_counter() - start


def measure(bench, exe, runner, runs):
    """Prints the pairs' row; the problems found, if any."""
    if shutil.which("wine") is None:
        return skipped("no wine on PATH")
    if not os.path.exists(exe):
        return skipped("no Windows build at %s (build-win, see the README)" % exe)
    prefix = os.path.join(os.path.dirname(bench.program), "bench-wine-prefix")
    env = dict(os.environ, WINEPREFIX=prefix, **WINE_SETTINGS)
    ensure_prefix(prefix, env, bench.c)
    tree = os.path.join(bench.c, "w8")
    shape = bench.m["w8_shape"]
    folders = bench.m["w8_folders"]
    starts = [tree]
    if not room_for(folders):
        starts = [os.path.join(tree, "T%02d" % top) for top in range(shape[0])]
        if not room_for(folders // shape[0]):
            return ["the Wine workload needs a hard limit of %d open files (ulimit -Hn) for "
                    "Wine, and may not raise it to that"
                    % descriptors_needed(folders // shape[0])]
        print("bench: the hard limit of open files (ulimit -Hn) has no room for Wine's own "
              "descriptors: /r in each of the %d top folders instead" % shape[0])
    jobs = {"wine": [runner, "wine", exe, "/r"], "linux": [bench.program, "/r"]}
    # Kept up for the pairs; one already up for this prefix is used as it is.
    subprocess.run(["wineserver", "-p"], env=env, stderr=subprocess.DEVNULL)
    try:
        # Untimed: Wine's own start-up of its services, and every
        # DESCRIPT.ION there and as both builds make it.
        for name in ("linux", "wine"):
            timed(jobs[name], starts, env)
        before = descript_ions(tree, shape)
        times = {"wine": [], "linux": []}
        for repetition in range(runs):
            order = ("wine", "linux") if repetition % 2 == 0 else ("linux", "wine")
            for name in order:
                times[name].append(timed(jobs[name], starts, env))
        moved = [f for f, st in descript_ions(tree, shape).items() if before[f] != st]
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    wine = statistics.median(times["wine"])
    linux = statistics.median(times["linux"])
    ratio = statistics.median(w / l for w, l in zip(times["wine"], times["linux"]))
    print("%d pair(s), medians; the ratio is the median of the pairs' own" % runs)
    print("8 /r unchanged tree of {:,}, blurbit.exe under Wine  vs the Linux build".format(folders))
    print("  %.1f ms against %.1f ms, ratio %.2f (recorded; no target); %.2f ms a folder under Wine"
          % (wine * 1000, linux * 1000, ratio, wine * 1000 / folders))
    if moved:
        return ["the Wine workload: %d DESCRIPT.ION of the unchanged tree replaced (%s first)"
                % (len(moved), moved[0])]
    return []
