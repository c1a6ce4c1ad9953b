// The fault catalogue: the program run on hostile trees, full disks, killed
// runs and broken area files.  Each case ends within seconds, with exit
// status 2 where something asked for could not be done, says what went wrong
// in one line where it has to, loses no DESCRIPT.ION and writes nothing
// outside the area.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "area_dat_writer.h"
#include "case_blind_disk.h"
#include "convert/old_descriptions.h"
#include "e2e_harness.h"
#include "farea_dat_writer.h"

namespace {

const char kDone[] = "\n\nDone! Good luck, and win awards!\n";
const char kFinding[] = "\nFinding/writing descriptions...";
const int kSeconds = 20;

// Most of the catalogue is about the Linux host: its signals, file size
// limits, links, owners and temporary files.  blurbit.exe under Wine has
// rows of its own, at the end.
const char kLinuxHostOnly[] = "the fault catalogue is for the Linux host";

RunResult run(const std::string& directory, const std::vector<std::string>& arguments,
              RunOptions options = RunOptions()) {
  options.timeoutSeconds = kSeconds;
  RunResult result = runProgramWith(directory, arguments, options);
  EXPECT_FALSE(result.timedOut) << "the program did not end within " << kSeconds << " s";
  return result;
}

// Console text of a run in the current directory `root`.
std::string inDirectory(const std::string& root, const std::string& lines) {
  return bannerText() + consoleText("\nProcessing " + dosPathOf(root) + "\\files.bbs" + lines + kDone);
}

// Console text of a run over the area file `areaFile`, as typed after /f.
std::string overAreas(const std::string& areaFile, const std::string& lines) {
  return bannerText() + consoleText("\nSearching " + areaFile + " for file areas...\n" + lines + kDone);
}

std::string notAnAreaFile(const std::string& areaFile) {
  return areaFile + " is not a Maximus area file.\n";
}

using Snapshot = std::map<std::string, std::string>;

// Everything below `root`: for each entry its kind, mode, owner, DOS
// attributes and bytes (or link target), so that a test can show that
// nothing changed.
Snapshot snapshot(const std::string& root) {
  Snapshot all;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    std::string relative = pending.back();
    pending.pop_back();
    std::string full = relative.empty() ? root : root + "/" + relative;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0)
      continue;
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                       dosAttributes(full) + " ";
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = readlink(full.c_str(), target, sizeof target);
      what += "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISREG(st.st_mode)) {
      what += readBytes(full);
    } else if (S_ISDIR(st.st_mode)) {
      for (const std::string& name : listDirectory(full))
        pending.push_back(relative.empty() ? name : relative + "/" + name);
    }
    all[relative] = what;
  }
  return all;
}

// The entries that differ between two snapshots, by name: "" when none do.
// (The snapshots hold whole files, too big for a test's failure message.)
std::string changes(const Snapshot& before, const Snapshot& after) {
  std::string text;
  for (const auto& entry : before) {
    auto now = after.find(entry.first);
    if (now == after.end())
      text += "removed " + entry.first + "\n";
    else if (now->second != entry.second)
      text += "changed " + entry.first + "\n";
  }
  for (const auto& entry : after)
    if (!before.count(entry.first))
      text += "added " + entry.first + "\n";
  return text;
}

// A list of `count` entries, all of them for /n.
std::string bigList(int count) {
  std::string list;
  for (int i = 0; i < count; ++i)
    list += "F" + std::to_string(100000 + i) + ".ZIP  [00] The description of file " +
            std::to_string(i) + "\r\n";
  return list;
}

const char kEarlier[] = "OLD.ZIP The description from an earlier run\r\n";

// An earlier DESCRIPT.ION, hidden as a run leaves it.
std::string writeEarlier(ScratchTree& tree, const std::string& relative) {
  std::string path = tree.write(relative, kEarlier);
  EXPECT_EQ(0, setxattr(path.c_str(), "user.DOSATTRIB", "0x2", 3, 0));
  return path;
}

std::string foundArea(const std::string& name, const std::string& directory) {
  std::string field = name;
  if (field.size() < 10)
    field.resize(10, ' ');
  return "Found Area: " + field + " Path: " + directory + "\n";
}

}  // namespace

// ---- DESCRIPT.ION: full disk, killed run, links, protection -----------------

TEST(FaultCatalogue, FullDiskKeepsTheEarlierDescriptIon) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "with an earlier DESCRIPT.ION" : "with none");
    ScratchTree tree;
    tree.write("FILES.BBS", bigList(5000));
    if (earlier)
      writeEarlier(tree, "descript.ion");
    Snapshot before = snapshot(tree.root());

    RunOptions options;
    options.wrapper = {"prlimit", "--fsize=65536", "--"};
    RunResult result = run(tree.root(), {"/n"}, options);

    EXPECT_EQ(2, result.status);
    EXPECT_EQ(inDirectory(tree.root(), std::string(kFinding) + "\nError writing " +
                                           dosPathOf(tree.root()) + "\\descript.ion!"),
              result.output);
    EXPECT_EQ("", changes(before, snapshot(tree.root())))
        << "no temporary file, the earlier one as it was";
  }
}

namespace {

// A hook for RunOptions::whileRunning that sends `signal` to the program
// as soon as it first writes a temporary file in `directory` (one whose
// name begins with `prefix`: each host names its own); `*sent` says
// whether it came to that.  The watch is made before the program starts.
std::function<void(pid_t)> signalAtFirstWrite(const std::string& directory, int signal,
                                              bool* sent, const char* prefix = ".blurbit-",
                                              uint32_t events = IN_MODIFY) {
  int watch = inotify_init1(IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(inotify_add_watch(watch, directory.c_str(), events), 0);
  *sent = false;
  return [watch, signal, sent, prefix](pid_t program) {
    char events[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
    struct pollfd ready = {watch, POLLIN, 0};
    while (!*sent && poll(&ready, 1, kSeconds * 1000) > 0) {
      ssize_t got = read(watch, events, sizeof events);
      for (char* at = events; got > 0 && at < events + got;) {
        const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(at);
        if (event->len && strncmp(event->name, prefix, strlen(prefix)) == 0) {
          kill(program, signal);
          *sent = true;
          break;
        }
        at += sizeof(struct inotify_event) + event->len;
      }
    }
    close(watch);
  };
}

}  // namespace

TEST(FaultCatalogue, KilledHalfWayKeepsTheEarlierDescriptIon) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // SIGKILL can't be caught: the half-written file stays, under a name of
  // its own.  Every other signal that ends the program (a sysop's Ctrl-C
  // or Ctrl-\, a closed terminal, a shutdown, a timer, a CPU limit) is
  // caught, and the half-written file goes with the program.
  for (int signal : {SIGKILL, SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                     SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchTree tree;
    tree.write("FILES.BBS", bigList(400000));
    writeEarlier(tree, "DESCRIPT.ION");
    Snapshot before = snapshot(tree.root());

    // Signal the program at its first write of the new DESCRIPT.ION: the
    // list has hundreds of blocks still to go.
    bool sent = false;
    RunOptions options;
    options.whileRunning = signalAtFirstWrite(tree.root(), signal, &sent);
    RunResult result = run(tree.root(), {"/n"}, options);

    ASSERT_TRUE(sent);
    EXPECT_EQ(signal, result.signal) << "the program ended before the signal";
    Snapshot after = snapshot(tree.root());
    EXPECT_TRUE(before.at("DESCRIPT.ION") == after.at("DESCRIPT.ION"));
    std::vector<std::string> left = temporaries(tree.root());
    if (signal == SIGKILL) {
      // The only thing added, and it never passes for DESCRIPT.ION.
      ASSERT_EQ(1u, left.size());
      after.erase(left[0]);
    }
    EXPECT_EQ("", changes(before, after));
  }
}

// The old DESCRIPT.ION is compared as the new one is made, and its
// temporary file starts at the first difference, with what agreed copied
// in.  A run stopped while it compares (the file unchanged) has written
// nothing, even under SIGKILL; one stopped once the temporary file of a
// file changed in its last line is being written leaves the old file
// whole, and only SIGKILL leaves the temporary file.
TEST(FaultCatalogue, KilledWhileComparingOrCopyingKeepsTheOldDescriptIon) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  const std::string list = bigList(400000);
  for (bool lastLineChanged : {false, true})
    for (int signal : {SIGKILL, SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(lastLineChanged ? "last line changed, " : "unchanged, ") +
                   strsignal(signal));
      ScratchTree tree;
      tree.write("FILES.BBS", list);
      ASSERT_EQ(0, run(tree.root(), {"/n"}).status);
      std::string old = tree.path("descript.ion");
      if (lastLineChanged) {
        std::string bytes = readBytes(old);
        bytes[bytes.size() - 3] = '#';
        tree.write("descript.ion", bytes);
        setxattr(old.c_str(), "user.DOSATTRIB", "0x2", 3, 0);
      }
      struct stat before;
      ASSERT_EQ(0, stat(old.c_str(), &before));
      Snapshot snapshotBefore = snapshot(tree.root());

      // At the first read of the old file, or the first write of the new.
      bool sent = false;
      RunOptions options;
      options.whileRunning =
          lastLineChanged ? signalAtFirstWrite(tree.root(), signal, &sent)
                          : signalAtFirstWrite(tree.root(), signal, &sent, "descript.ion", IN_ACCESS);
      RunResult result = run(tree.root(), {"/n"}, options);

      ASSERT_TRUE(sent);
      EXPECT_EQ(signal, result.signal) << "the program ended before the signal";
      Snapshot after = snapshot(tree.root());
      std::vector<std::string> left = temporaries(tree.root());
      if (signal == SIGKILL && lastLineChanged) {
        ASSERT_EQ(1u, left.size());
        after.erase(left[0]);
      }
      EXPECT_EQ("", changes(snapshotBefore, after));
      struct stat now;
      ASSERT_EQ(0, stat(old.c_str(), &now));
      EXPECT_EQ(before.st_ino, now.st_ino);
      EXPECT_EQ(before.st_ctim.tv_nsec, now.st_ctim.tv_nsec);
    }
}

// A sysop who saves the old DESCRIPT.ION (with a line typed into it) while
// a /k run makes the new one loses nothing: the area is made again, from
// what was saved.
TEST(FaultCatalogue, DescriptIonSavedDuringTheRunKeepsWhatWasTyped) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  tree.write("FILES.BBS", bigList(200000));
  tree.write("TYPED.TXT", "");
  ASSERT_EQ(0, run(tree.root(), {"/n"}).status);
  std::string old = tree.path("descript.ion");
  const std::string made = readBytes(old);
  const std::string kTyped = "TYPED.TXT Typed while the run went\r\n";
  // Once the run has read it for /k, the sysop's editor appends a line.
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, old.c_str(), IN_CLOSE_NOWRITE), 0);
  bool saved = false;
  RunOptions options;
  options.whileRunning = [&](pid_t) {
    struct pollfd ready = {watch, POLLIN, 0};
    if (poll(&ready, 1, kSeconds * 1000) <= 0)
      return;
    FILE* f = fopen(old.c_str(), "a");
    fputs(kTyped.c_str(), f);
    fclose(f);
    saved = true;
  };

  RunResult result = run(tree.root(), {"/n", "/k"}, options);
  close(watch);

  ASSERT_TRUE(saved);
  EXPECT_EQ(0, result.status) << result.output;
  EXPECT_EQ(inDirectory(tree.root(), kFinding), result.output);
  std::string now = readBytes(old);
  EXPECT_TRUE(now == made + kTyped) << "ends in: " << now.substr(now.size() - 80);
  EXPECT_TRUE(temporaries(tree.root()).empty());
}

TEST(FaultCatalogue, LinkedDescriptIonIsReplacedAndItsTargetKept) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  struct Case {
    const char* what;
    bool targetIsDirectory;
    bool targetExists;
    bool hardLink;
  };
  for (const Case& c : {Case{"a symbolic link to a file outside the area", false, true, false},
                        Case{"a symbolic link to a directory outside", true, true, false},
                        Case{"a dangling symbolic link", false, false, false},
                        Case{"a hard link to a file outside the area", false, true, true}}) {
    SCOPED_TRACE(c.what);
    ScratchTree tree;
    tree.write("area/FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write("area/EDITOR.ZIP", "");
    std::string target = tree.path("outside/target");
    if (c.targetIsDirectory)
      tree.makeDirectory("outside/target");
    else if (c.targetExists)
      tree.write("outside/target", kEarlier);
    else
      tree.makeDirectory("outside");
    if (c.hardLink)
      ASSERT_EQ(0, link(target.c_str(), tree.path("area/descript.ion").c_str()));
    else
      ASSERT_EQ(0, symlink(target.c_str(), tree.path("area/descript.ion").c_str()));
    Snapshot outside = snapshot(tree.path("outside"));

    RunResult result = run(tree.path("area"), {});

    EXPECT_EQ(0, result.status);
    EXPECT_EQ(inDirectory(tree.path("area"), kFinding), result.output);
    EXPECT_EQ("", changes(outside, snapshot(tree.path("outside"))));
    struct stat st;
    ASSERT_EQ(0, lstat(tree.path("area/descript.ion").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << "the link itself is replaced";
    EXPECT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(tree.path("area/descript.ion")));
    EXPECT_EQ(2, dosAttributeBits(tree.path("area/descript.ion")));
    EXPECT_TRUE(temporaries(tree.path("area")).empty());
  }
}

TEST(FaultCatalogue, DescriptIonThatCannotBeReplacedIsLeftAlone) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  for (bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "DESCRIPT.ION is a directory" : "DESCRIPT.ION is read-only");
    ScratchTree tree;
    tree.write("FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write("EDITOR.ZIP", "");
    if (directory) {
      tree.write("descript.ion/inside", "kept");
    } else {
      tree.write("descript.ion", kEarlier);
      chmod(tree.path("descript.ion").c_str(), 0444);
    }
    Snapshot before = snapshot(tree.root());

    RunResult result = run(tree.root(), {});

    EXPECT_EQ(2, result.status);
    EXPECT_EQ(inDirectory(tree.root(), "\nError opening " + dosPathOf(tree.root()) +
                                           "\\descript.ion!"),
              result.output);
    EXPECT_EQ("", changes(before, snapshot(tree.root())));
  }
}

TEST(FaultCatalogue, DescriptIonOwnedByAnotherUserKeepsItsOwner) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  tree.write("FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
  tree.write("EDITOR.ZIP", "");
  std::string path = writeEarlier(tree, "descript.ion");
  ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
  ASSERT_EQ(0, chmod(path.c_str(), 0640));

  RunResult result = run(tree.root(), {});

  EXPECT_EQ(0, result.status);
  EXPECT_EQ(inDirectory(tree.root(), kFinding), result.output);
  EXPECT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(65534u, st.st_uid);
  EXPECT_EQ(65534u, st.st_gid);
  EXPECT_EQ(0640, fileMode(path));
  EXPECT_EQ(2, dosAttributeBits(path));
  EXPECT_TRUE(temporaries(tree.root()).empty());
}

TEST(FaultCatalogue, SysopWithoutRightsToTheArea) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // Run as nobody: a DESCRIPT.ION of root's in a directory where everyone
  // may add files but only owners remove theirs (as /tmp), and a directory
  // that nobody may write to.
  struct Case {
    const char* what;
    int directoryMode;
    const char* message;
  };
  // In the sticky directory the new file is written whole, but can't take
  // the place of a file that is not the runner's.
  for (const Case& c : {Case{"a sticky directory", 01777, "\nCan't replace "},
                        Case{"a read-only directory", 0555, "\nError opening "}}) {
    SCOPED_TRACE(c.what);
    ScratchTree tree;
    tree.write("area/FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write("area/EDITOR.ZIP", "");
    writeEarlier(tree, "area/descript.ion");
    ASSERT_EQ(0, chmod(tree.root().c_str(), 0755));
    ASSERT_EQ(0, chmod(tree.path("area").c_str(), static_cast<mode_t>(c.directoryMode)));
    Snapshot before = snapshot(tree.root());

    RunOptions options;
    options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    RunResult result = run(tree.path("area"), {}, options);

    EXPECT_EQ(2, result.status);
    std::string finding = c.directoryMode == 0555 ? "" : kFinding;
    EXPECT_EQ(inDirectory(tree.path("area"), finding + c.message + dosPathOf(tree.path("area")) +
                                                 "\\descript.ion!"),
              result.output);
    EXPECT_EQ("", changes(before, snapshot(tree.root())))
        << "the earlier one as it was, no temporary file";
  }
}

TEST(FaultCatalogue, StandardOutputClosedWhileDescriptIonIsOpen) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // The sysop pipes the run into a pager that quits at once: standard
  // output has no reader.  Broken records fill the console buffer so that
  // it is written out, and fails, just after the first DESCRIPT.ION is
  // opened.  The run must go on, finish its areas and leave nothing behind.
  ScratchTree tree;
  tree.write("area/FILES.BBS", "A.ZIP First area\r\n");
  tree.write("area/A.ZIP", "");
  const std::string directory = dosPathOf(tree.path("area")) + "\\";
  const std::string areaDat = tree.path("max/AREA.DAT");
  const std::string broken = ": a path has no end inside its record.\r\n";
  auto brokenRecord = [](const std::string& name) {
    std::string record = areaRecord({name, "C:\\FILES\\", ""});
    for (size_t i = kAreaDirectoryOffset; i < record.size(); ++i)
      if (record[i] == '\0')
        record[i] = 'x';
    return record;
  };
  // The console's buffer holds 64 KiB: let it end 10 bytes into the
  // "Finding/writing descriptions..." line.
  const long before = static_cast<long>(
      bannerText().size() + consoleText("\nSearching " + areaDat + " for file areas...\n").size() +
      consoleText(foundArea("Good", directory)).size());
  const long line = static_cast<long>(std::string("Passing over area ").size() + broken.size());
  long left = 65536 - 10 - before;
  std::string bytes;
  while (left > line + 358 + line + 1) {
    bytes += brokenRecord(std::string(358, 'N'));
    left -= line + 358;
  }
  bytes += brokenRecord(std::string(static_cast<size_t>(left - line), 'N'));
  bytes += areaRecord({"Good", directory, ""});
  tree.write("max/AREA.DAT", bytes);
  const std::string fifo = tree.path("console");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));

  RunOptions options;
  options.wrapper = {"bash", "-c",
                     "exec 4<>'" + fifo + "' && exec 1>'" + fifo + "' && exec 4<&- && " +
                         "exec \"$0\" \"$@\""};
  RunResult result = run(tree.root(), {"/f" + areaDat}, options);

  EXPECT_EQ(0, result.signal);
  EXPECT_EQ(2, result.status);
  EXPECT_EQ("A.ZIP First area\r\n", readBytes(tree.path("area/descript.ion")));
  EXPECT_EQ(2, dosAttributeBits(tree.path("area/descript.ion")));
  EXPECT_EQ(std::vector<std::string>(), temporaries(tree.path("area")));
}

// ---- Promises of the replacement: on the disk first, everything kept ------

namespace {

// Runs `command` through the shell; true when it exits 0.
bool shell(const std::string& command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The output of `command`, or "" when it fails.
std::string shellOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe)
    return text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    text.append(buffer, got);
  return pclose(pipe) == 0 ? text : "";
}

const char kAsNobody[] = "nobody";
const std::vector<std::string> kNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                          "--clear-groups", "--"};

// Gives `relative` and everything in it to nobody.
void giveToNobody(ScratchTree& tree, const std::string& relative) {
  ASSERT_EQ(0, chmod(tree.root().c_str(), 0755));
  ASSERT_TRUE(shell("chown -R 65534:65534 '" + tree.path(relative) + "'"));
}

// The calls of the strace log `log` named in `calls`, in order, each as
// "name(first argument" for the lines that say they succeeded.
std::vector<std::string> tracedCalls(const std::string& log) {
  std::vector<std::string> calls;
  std::string text = readBytes(log);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    size_t open = line.find('(');
    if (open == std::string::npos || line.find("= 0") == std::string::npos)
      continue;
    size_t name = line.rfind(' ', open);
    calls.push_back(line.substr(name == std::string::npos ? 0 : name + 1,
                                open - (name == std::string::npos ? 0 : name + 1)));
  }
  return calls;
}


}  // namespace

TEST(FaultCatalogue, NewFileIsOnTheDiskBeforeItReplacesTheOld) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  if (!shell("strace -o /dev/null true"))
    GTEST_SKIP() << "strace is missing or may not trace here";
  // With an old DESCRIPT.ION the new one is flushed to the disk before the
  // rename; a first run over a directory needs no flush.
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "an old DESCRIPT.ION" : "none");
    ScratchTree tree;
    tree.write("area/FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write("area/EDITOR.ZIP", "");
    if (earlier)
      writeEarlier(tree, "area/descript.ion");
    std::string log = tree.path("trace");
    RunOptions options;
    options.wrapper = {"strace", "-f", "-qq", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                       "-o", log, "--"};
    // A sanitized build's leak check can't run under a tracer.
    const char* asan = getenv("ASAN_OPTIONS");
    options.environment = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
    RunResult result = run(tree.path("area"), {}, options);

    EXPECT_EQ(0, result.status);
    EXPECT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(tree.path("area/descript.ion")));
    std::vector<std::string> calls = tracedCalls(log);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(earlier ? "fsync" : calls.back(), calls[0]) << readBytes(log);
    EXPECT_EQ(earlier ? 2u : 1u, calls.size()) << readBytes(log);
    EXPECT_EQ(std::string::npos, calls.back().find("sync")) << "the rename comes last";
  }
}

TEST(FaultCatalogue, AccessListAndAttributesOfTheOldFileStay) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // The owner's access list gives nobody read and its mask allows group
  // write that the group's own entry does not; archive and system, and an
  // attribute of another program's, stay too.  As root, and as nobody who
  // owns the area.
  for (bool asNobody : {false, true}) {
    SCOPED_TRACE(asNobody ? kAsNobody : "root");
    ScratchTree tree;
    tree.write("area/FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write("area/EDITOR.ZIP", "");
    std::string path = tree.write("area/descript.ion", kEarlier);
    if (!shell("setfacl -m u::rw,u:65534:r,g::r,m::rw,o::- '" + path + "'"))
      GTEST_SKIP() << "setfacl is missing, or this file system keeps no access lists";
    if (setxattr(path.c_str(), "user.comment", "kept", 4, 0) != 0 ||
        !setDosAttributes(path, "0x26"))
      GTEST_SKIP() << "this file system keeps no user extended attributes";
    if (asNobody)
      giveToNobody(tree, "area");
    const std::string acl = shellOutput("getfacl -cp '" + path + "'");
    ASSERT_NE("", acl);
    ASSERT_EQ(0660, fileMode(path));
    RunOptions options;
    if (asNobody)
      options.wrapper = kNobody;

    RunResult result = run(tree.path("area"), {}, options);

    EXPECT_EQ(0, result.status);
    EXPECT_EQ(inDirectory(tree.path("area"), kFinding), result.output);
    EXPECT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(path));
    EXPECT_EQ(acl, shellOutput("getfacl -cp '" + path + "'"));
    EXPECT_EQ(0660, fileMode(path)) << "the mask, not group write";
    EXPECT_EQ("kept", shellOutput("getfattr --only-values -n user.comment '" + path + "'"));
    EXPECT_EQ("0x26", dosAttributes(path));
    EXPECT_TRUE(temporaries(tree.path("area")).empty());
  }
}

TEST(FaultCatalogue, ReadOnlyKeptOnlyInTheDosAttributesIsHonoured) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // Samba keeps read-only in user.DOSATTRIB and leaves the write bits; its
  // value may go on after a zero byte.
  struct Case {
    const char* what;
    std::string value;
    bool refused;
  };
  for (const Case& c : {Case{"read-only", "0x1", true},
                        Case{"read-only, archive", "0x21", true},
                        Case{"as Samba writes it", std::string("0x21\0\x03\x00\x03\x00", 9), true},
                        Case{"archive alone", "0x20", false}}) {
    SCOPED_TRACE(c.what);
    ScratchTree tree;
    tree.write("FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write("EDITOR.ZIP", "");
    std::string path = tree.write("descript.ion", kEarlier);
    ASSERT_EQ(0, chmod(path.c_str(), 0644));
    if (!setDosAttributes(path, c.value))
      GTEST_SKIP() << "this file system keeps no user extended attributes";
    Snapshot before = snapshot(tree.root());

    RunResult result = run(tree.root(), {"/v"});

    std::string description = dosPathOf(tree.root()) + "\\descript.ion";
    if (c.refused) {
      EXPECT_EQ(2, result.status);
      EXPECT_EQ(inDirectory(tree.root(), "\nError opening " + description + "!\n" + description +
                                             " is read-only and was left as it was"),
                result.output);
      EXPECT_EQ("", changes(before, snapshot(tree.root())));
    } else {
      EXPECT_EQ(0, result.status);
      EXPECT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(path));
      EXPECT_EQ("0x22", dosAttributes(path));
    }
  }
}

TEST(FaultCatalogue, DotDotStaysOnItsDrive) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // C: is drive_c; "real" lies beside it, outside every drive but Z:.  An
  // area "C:\..\real\" is C:\real\, which is not there: the real one is
  // never read or written, /xz or not.
  ScratchTree tree;
  std::string devices = tree.makeDirectory("prefix/dosdevices");
  tree.makeDirectory("drive_c");
  ASSERT_EQ(0, symlink(tree.path("drive_c").c_str(), (devices + "/c:").c_str()));
  tree.write("real/FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
  tree.write("real/EDITOR.ZIP", "");
  writeEarlier(tree, "real/descript.ion");
  std::string areaDat = tree.write("max/AREA.DAT", areaFile({{"Climber", "C:\\..\\real\\", ""}}));
  Snapshot outside = snapshot(tree.path("real"));
  RunOptions options;
  options.environment = {"WINEPREFIX=" + tree.path("prefix")};

  RunResult result = run(tree.root(), {"/xz", "/f" + areaDat}, options);

  EXPECT_EQ(2, result.status);
  EXPECT_EQ(overAreas(areaDat, foundArea("Climber", "C:\\..\\real\\") +
                                   "\nCan't find or open C:\\..\\real\\FILES.BBS"),
            result.output);
  EXPECT_EQ("", changes(outside, snapshot(tree.path("real"))));
  EXPECT_EQ(std::vector<std::string>(), listDirectory(tree.path("drive_c")));
}

TEST(FaultCatalogue, RootNeverShowsALinkedFileToTheAreasOwner) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to give the area to another user";
  // nobody owns the area and plants a link: FILES.BBS to a file that only
  // root may read, or, under /k, DESCRIPT.ION to one that root and its
  // group may read.  The new DESCRIPT.ION is no more readable than that
  // file, and not nobody's, who could give itself the right.
  struct Case {
    const char* what;
    const char* linked;  // the name in the area that is a link
    const char* secret;  // what the linked file holds
    int secretMode;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"FILES.BBS", "FILES.BBS", "EDITOR.ZIP The secret line\r\n", 0600, {}},
      {"DESCRIPT.ION under /k", "descript.ion", "TYPED.TXT The secret line\r\n", 0640, {"/k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTree tree;
    std::string secret = tree.write("root/secret", c.secret);
    ASSERT_EQ(0, chmod(secret.c_str(), static_cast<mode_t>(c.secretMode)));
    tree.write("area/EDITOR.ZIP", "");
    tree.write("area/TYPED.TXT", "");
    if (std::string(c.linked) == "FILES.BBS")
      tree.write("area/descript.ion", kEarlier);  // nobody's, 0644
    else
      tree.write("area/FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    ASSERT_EQ(0, symlink(secret.c_str(), tree.path(std::string("area/") + c.linked).c_str()));
    giveToNobody(tree, "area");
    ASSERT_EQ(0, lchown(tree.path(std::string("area/") + c.linked).c_str(), 65534, 65534));

    RunResult result = run(tree.path("area"), c.arguments);

    EXPECT_EQ(0, result.status);
    std::string written = readBytes(tree.path("area/descript.ion"));
    EXPECT_NE(std::string::npos, written.find("The secret line")) << written;
    struct stat st;
    ASSERT_EQ(0, lstat(tree.path("area/descript.ion").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0u, st.st_uid) << "not given to the area's owner";
    EXPECT_EQ(0, st.st_mode & 0004) << "others may not read it";
    if (c.secretMode == 0600) {
      EXPECT_EQ(0, st.st_mode & 0040) << "nor the group";
    }
    EXPECT_EQ(2, dosAttributeBits(tree.path("area/descript.ion")));
    EXPECT_EQ(c.secret, readBytes(secret));
    EXPECT_TRUE(temporaries(tree.path("area")).empty());
  }
}

TEST(FaultCatalogue, RootNeverShowsALinkedListOfASharedDirectory) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to give the area to another user";
  // Two areas share nobody's directory; the second one's list, read after
  // the new DESCRIPT.ION was opened, is a link to a file only root may read.
  ScratchTree tree;
  std::string secret = tree.write("root/secret", "TYPED.TXT The secret line\r\n");
  ASSERT_EQ(0, chmod(secret.c_str(), 0600));
  tree.write("area/FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
  tree.write("area/EDITOR.ZIP", "");
  tree.write("area/TYPED.TXT", "");
  tree.write("area/descript.ion", kEarlier);
  ASSERT_EQ(0, symlink(secret.c_str(), tree.path("area/second.bbs").c_str()));
  giveToNobody(tree, "area");
  ASSERT_EQ(0, lchown(tree.path("area/second.bbs").c_str(), 65534, 65534));
  const std::string area = dosPathOf(tree.path("area")) + "\\";
  std::string areaDat =
      tree.write("max/AREA.DAT", areaFile({{"One", area, ""}, {"Two", area, area + "second.bbs"}}));

  RunResult result = run(tree.root(), {"/f" + areaDat});

  EXPECT_EQ(0, result.status);
  EXPECT_EQ("EDITOR.ZIP Small text editor\r\nTYPED.TXT The secret line\r\n",
            readBytes(tree.path("area/descript.ion")));
  struct stat st;
  ASSERT_EQ(0, lstat(tree.path("area/descript.ion").c_str(), &st));
  EXPECT_EQ(0u, st.st_uid) << "not given to the area's owner";
  EXPECT_EQ(0, st.st_mode & 0044) << "neither the group nor others may read it";
  EXPECT_EQ(2, dosAttributeBits(tree.path("area/descript.ion")));
  EXPECT_TRUE(temporaries(tree.path("area")).empty());
}

TEST(FaultCatalogue, FifoInPlaceOfAFileNeverHangsTheRun) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // A FIFO named FILES.BBS, or DESCRIPT.ION under /k, with a writer that
  // never writes: neither is read, and the run ends at once.
  for (const char* name : {"FILES.BBS", "descript.ion"}) {
    SCOPED_TRACE(name);
    ScratchTree tree;
    if (std::string(name) != "FILES.BBS")
      tree.write("FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write("EDITOR.ZIP", "");
    std::string fifo = tree.path(name);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Snapshot before = snapshot(tree.root());

    RunResult result = run(tree.root(), {"/k"});
    close(writer);

    EXPECT_EQ(2, result.status);
    std::string directory = dosPathOf(tree.root());
    EXPECT_EQ(inDirectory(tree.root(), std::string(name) == "FILES.BBS"
                                           ? "\nCan't find or open " + directory + "\\files.bbs"
                                           : "\nError reading " + directory + "\\descript.ion!"),
              result.output);
    EXPECT_EQ("", changes(before, snapshot(tree.root())));
  }
}

TEST(FaultCatalogue, EveryStopAfterTheFourthAreaTakesItsFileAlong) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // Four areas' new files written whole, each in its own temporary file
  // waiting to be flushed with the others, then a stop in the fifth: a
  // caught signal takes every waiting file along, and the half-written one
  // too; SIGKILL leaves one temporary file in each, never more than the
  // batch holds.  Each old file stays whole.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchTree tree;
    std::vector<AreaFields> areas;
    for (int i = 1; i <= 5; ++i) {
      std::string area = "area" + std::to_string(i);
      tree.write(area + "/FILES.BBS",
                 i == 5 ? bigList(400000) : "A.ZIP Area " + std::to_string(i) + "\r\n");
      tree.write(area + "/A.ZIP", "");
      writeEarlier(tree, area + "/descript.ion");
      areas.push_back({"Area" + std::to_string(i), dosPathOf(tree.path(area)) + "\\", ""});
    }
    std::string areaDat = tree.write("max/AREA.DAT", areaFile(areas));
    Snapshot fifth = snapshot(tree.path("area5"));
    bool sent = false;
    RunOptions options;
    options.whileRunning = signalAtFirstWrite(tree.path("area5"), signal, &sent);

    RunResult result = run(tree.root(), {"/n", "/f" + areaDat}, options);

    ASSERT_TRUE(sent);
    EXPECT_EQ(signal, result.signal);
    const size_t left = signal == SIGKILL ? 1 : 0;
    for (int i = 1; i <= 4; ++i) {
      std::string area = "area" + std::to_string(i);
      EXPECT_EQ(kEarlier, readBytes(tree.path(area + "/descript.ion"))) << area;
      EXPECT_EQ(left, temporaries(tree.path(area)).size()) << area;
    }
    Snapshot after = snapshot(tree.path("area5"));
    for (const std::string& name : temporaries(tree.path("area5")))
      after.erase(name);
    EXPECT_EQ("", changes(fifth, after));
  }
}

// A run killed at each step of the batch's flush: before its one syncfs,
// after it and before the first rename, and between the renames.  Each
// area is left with its old DESCRIPT.ION or its new one, whole, and at
// most the batch's temporary files; the next run finishes the work.
TEST(FaultCatalogue, KilledAtEachStepOfTheBatchedFlushLeavesEachFileWhole) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  if (!shell("strace -o /dev/null true"))
    GTEST_SKIP() << "strace is missing or may not trace here";
  struct Point {
    const char* what;
    const char* inject;
    int placed;  // the areas whose new file took its place before the kill
  };
  const Point points[] = {
      {"at the syncfs", "inject=syncfs,fsync:signal=KILL:when=1", 0},
      {"before the first rename", "inject=rename,renameat,renameat2:signal=KILL:when=1", 0},
      {"between the first and second renames", "inject=rename,renameat,renameat2:signal=KILL:when=2", 1},
      {"between the second and third renames", "inject=rename,renameat,renameat2:signal=KILL:when=3", 2},
  };
  for (const Point& point : points) {
    SCOPED_TRACE(point.what);
    ScratchTree tree;
    std::vector<AreaFields> areas;
    for (int i = 1; i <= 3; ++i) {
      std::string area = "area" + std::to_string(i);
      tree.write(area + "/FILES.BBS", "A.ZIP Area " + std::to_string(i) + "\r\n");
      tree.write(area + "/A.ZIP", "");
      writeEarlier(tree, area + "/descript.ion");
      areas.push_back({"Area" + std::to_string(i), dosPathOf(tree.path(area)) + "\\", ""});
    }
    std::string areaDat = tree.write("max/AREA.DAT", areaFile(areas));
    RunOptions killed;
    killed.wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                      "trace=syncfs,fsync,rename,renameat,renameat2", "-e", point.inject, "--"};
    const char* asan = getenv("ASAN_OPTIONS");
    killed.environment = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};

    RunResult first = run(tree.root(), {"/f" + areaDat}, killed);

    ASSERT_EQ(SIGKILL, first.signal) << first.output;
    for (int i = 1; i <= 3; ++i) {
      std::string area = "area" + std::to_string(i);
      std::string now = readBytes(tree.path(area + "/descript.ion"));
      EXPECT_EQ(i <= point.placed ? "A.ZIP Area " + std::to_string(i) + "\r\n" : kEarlier, now)
          << area;
      EXPECT_EQ(i <= point.placed ? 0u : 1u, temporaries(tree.path(area)).size()) << area;
    }

    RunResult second = run(tree.root(), {"/f" + areaDat});

    EXPECT_EQ(0, second.status) << second.output;
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ("A.ZIP Area " + std::to_string(i) + "\r\n",
                readBytes(tree.path("area" + std::to_string(i) + "/descript.ion")));
  }
}

TEST(FaultCatalogue, FileSizeSignalIsNoStop) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // SIGXFSZ is ignored, so that a file size limit shows as a failed write:
  // sent by kill, it changes nothing, and the run ends as usual.
  ScratchTree tree;
  tree.write("FILES.BBS", bigList(100000));
  writeEarlier(tree, "descript.ion");
  bool sent = false;
  RunOptions options;
  options.whileRunning = signalAtFirstWrite(tree.root(), SIGXFSZ, &sent);

  RunResult result = run(tree.root(), {"/n"}, options);

  ASSERT_TRUE(sent);
  EXPECT_EQ(0, result.signal);
  EXPECT_EQ(0, result.status);
  std::string written = readBytes(tree.path("descript.ion"));
  EXPECT_EQ(bigList(100000).size() - 100000, written.size()) << "one blank less on each line";
  EXPECT_TRUE(temporaries(tree.root()).empty());
}

TEST(FaultCatalogue, StandardOutputThatCannotBeWritten) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // The report asked for is lost: exit status 2, though the area itself is
  // converted.  A full disk, and a pipe whose reader has gone.
  ScratchTree tree;
  const std::string fifo = tree.path("console");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  struct Case {
    const char* what;
    std::string shell;
  };
  for (const Case& c : {Case{"/dev/full", "exec \"$0\" \"$@\" >/dev/full"},
                        Case{"a closed pipe", "exec 4<>'" + fifo + "' && exec 1>'" + fifo +
                                                  "' && exec 4<&- && exec \"$0\" \"$@\""}}) {
    SCOPED_TRACE(c.what);
    tree.write("area/FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write("area/EDITOR.ZIP", "");
    RunOptions options;
    options.wrapper = {"bash", "-c", c.shell};

    RunResult result = run(tree.path("area"), {}, options);

    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(tree.path("area/descript.ion")));
    EXPECT_EQ(2, dosAttributeBits(tree.path("area/descript.ion")));
    ASSERT_EQ(0, unlink(tree.path("area/descript.ion").c_str()));
  }
}

TEST(FaultCatalogue, NewFileThatCannotTakeTheOldOnesPlace) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  // nobody may create files in the sticky area but not remove root's: the
  // new DESCRIPT.ION is written whole and then can't replace the old one.
  ScratchTree tree;
  tree.write("area/FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
  tree.write("area/EDITOR.ZIP", "");
  writeEarlier(tree, "area/descript.ion");
  ASSERT_EQ(0, chmod(tree.root().c_str(), 0755));
  ASSERT_EQ(0, chmod(tree.path("area").c_str(), 01777));
  Snapshot before = snapshot(tree.root());
  RunOptions options;
  options.wrapper = kNobody;

  RunResult result = run(tree.path("area"), {"/v"}, options);

  EXPECT_EQ(2, result.status);
  std::string description = dosPathOf(tree.path("area")) + "\\descript.ion";
  EXPECT_EQ(inDirectory(tree.path("area"),
                        std::string(kFinding) + "\nCan't replace " + description + "!\n" +
                            description +
                            " could not take the old one's place, which was left as it was"),
            result.output);
  EXPECT_EQ("", changes(before, snapshot(tree.root())));
}

// ---- FILES.BBS that no uploader meant --------------------------------------

TEST(FaultCatalogue, HostileFilesBbs) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  std::string longLines;
  std::string longLinesWritten;
  for (int i = 0; i < 40; ++i) {
    std::string name = "F" + std::to_string(10 + i) + ".ZIP";
    // What lies past the first 254 characters looks like an entry of its
    // own, but must never be read as one.
    std::string line = name + " " + std::string(254 - name.size() - 1, 'd') + "EVIL.ZIP x" +
                       std::string(10000 - 264, 'e');
    longLines += line + "\r\n";
    longLinesWritten += line.substr(0, 254) + "\r\n";
  }
  struct Case {
    const char* what;
    std::string list;  // "" with listIsDirectory
    bool listIsDirectory;
    const char* written;  // nullptr: no DESCRIPT.ION afterwards
    std::string writtenBytes;
  };
  const std::string noEnd = "A.ZIP " + std::string(1 << 20, 'x');
  const std::vector<Case> cases = {
      {"a directory", "", true, "kept", kEarlier},
      {"empty", "", false, nullptr, ""},
      {"a single Ctrl-Z", "\x1a", false, nullptr, ""},
      {"all NUL bytes", std::string(100000, '\0'), false, nullptr, ""},
      {"no line end in 1 MB", noEnd, false, "written", noEnd.substr(0, 254)},
      {"every line 10,000 characters", longLines, false, "written", longLinesWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTree tree;
    if (c.listIsDirectory)
      tree.write("files.bbs/A.ZIP", "");
    else
      tree.write("files.bbs", c.list);
    for (const char* name : {"A.ZIP", "EVIL.ZIP"})
      tree.write(name, "");
    for (int i = 0; i < 40; ++i)
      tree.write("F" + std::to_string(10 + i) + ".ZIP", "");
    writeEarlier(tree, "descript.ion");
    Snapshot before = snapshot(tree.root());

    RunResult result = run(tree.root(), {});

    EXPECT_EQ(c.listIsDirectory ? 2 : 0, result.status);
    std::string list = dosPathOf(tree.root()) + "\\files.bbs";
    EXPECT_EQ(inDirectory(tree.root(), c.listIsDirectory ? "\nCan't find or open " + list
                                                         : std::string(kFinding)),
              result.output);
    Snapshot after = snapshot(tree.root());
    if (c.listIsDirectory) {
      EXPECT_EQ("", changes(before, after));
    } else if (!c.written) {
      EXPECT_FALSE(fileExists(tree.path("descript.ion"))) << "an empty result is deleted";
    } else {
      EXPECT_EQ(c.writtenBytes, readBytes(tree.path("descript.ion")));
      EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
    }
    before.erase("descript.ion");
    after.erase("descript.ion");
    EXPECT_EQ("", changes(before, after)) << "only DESCRIPT.ION changes";
  }
}

// ---- AREA.DAT: areas that vanish, record lengths, strings, no file ----------

TEST(FaultCatalogue, AreaDirectoryGoneBeforeConversion) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  tree.write("a/FILES.BBS", "A.ZIP First area\r\n");
  tree.write("a/A.ZIP", "");
  tree.write("c/FILES.BBS", "C.ZIP Third area\r\n");
  tree.write("c/C.ZIP", "");
  tree.write("lists/gone.bbs", "D.ZIP Listed elsewhere\r\n");
  auto dos = [&tree](const std::string& relative) { return dosPathOf(tree.path(relative)); };
  std::vector<AreaFields> areas = {
      {"First", dos("a") + "\\", ""},
      {"Gone", dos("b") + "\\", ""},
      {"Third", dos("c") + "\\", ""},
      {"Elsewhere", dos("d") + "\\", dos("lists/gone.bbs")},
  };
  std::string areaDat = tree.write("max/AREA.DAT", areaFile(areas));
  Snapshot lists = snapshot(tree.path("lists"));

  RunResult result = run(tree.root(), {"/f" + areaDat});

  EXPECT_EQ(2, result.status);
  std::string lines;
  for (const AreaFields& area : areas)
    lines += foundArea(area.name, area.directory);
  lines += kFinding;
  lines += "\nCan't find or open " + dos("b") + "\\FILES.BBS";
  lines += "\nError opening " + dos("d") + "\\descript.ion!";
  EXPECT_EQ(overAreas(areaDat, lines), result.output);
  EXPECT_EQ("A.ZIP First area\r\n", readBytes(tree.path("a/descript.ion")));
  EXPECT_EQ("C.ZIP Third area\r\n", readBytes(tree.path("c/descript.ion")));
  EXPECT_FALSE(fileExists(tree.path("b")));
  EXPECT_FALSE(fileExists(tree.path("d")));
  EXPECT_EQ("", changes(lists, snapshot(tree.path("lists"))));
}

TEST(FaultCatalogue, CurrentDirectoryGoneBeforeTheRun) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  tree.write("area/FILES.BBS", "A.ZIP An area that is removed\r\n");
  RunOptions options;
  // The shell starts in the area, removes it, and then runs the program there.
  options.wrapper = {"sh", "-c", "rm -r \"$PWD\" && exec \"$0\" \"$@\""};
  RunResult result = run(tree.path("area"), {}, options);

  EXPECT_EQ(2, result.status);
  EXPECT_EQ(bannerText() +
                consoleText("\nThe current directory lies on no drive, or its path is too long." +
                     std::string(kDone)),
            result.output);
  EXPECT_EQ(std::vector<std::string>(), listDirectory(tree.root()));
}

TEST(FaultCatalogue, AreaFileRecordLengths) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  std::string upload = dosPathOf(tree.path("nowhere/upload")) + "\\";
  std::string misc = dosPathOf(tree.path("nowhere/misc")) + "\\";
  const AreaFields first = {"Uploads", upload, ""};
  const AreaFields second = {"Misc", misc, ""};
  // Records too short for the fields are written 1120 bytes long.
  auto ofLength = [&](long length) {
    size_t size = length < 1120 ? 1120 : static_cast<size_t>(length);
    return areaRecord(first, size, length) + areaRecord(second, size, length);
  };
  const std::string bothAreas = foundArea("Uploads", upload) + foundArea("Misc", misc);
  const std::string bothConverted =
      "\nCan't find or open " + upload + "FILES.BBS" + "\nCan't find or open " + misc + "FILES.BBS";
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;  // "not a Maximus area file"
    std::string lines;
  };
  const std::vector<Case> cases = {
      {"length 0", ofLength(0), true, ""},
      {"length 1", ofLength(1), true, ""},
      {"length 638", ofLength(638), true, ""},
      {"length 1121", ofLength(1121), false, bothAreas + bothConverted},
      {"length 65535", ofLength(65535), false, bothAreas + bothConverted},
      {"a file of 5 bytes", areaRecord(first).substr(0, 5), true, ""},
      {"one partial record", areaRecord(first).substr(0, 700), false,
       foundArea("Uploads", upload) + "\nCan't find or open " + upload + "FILES.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string areaDat = tree.write("max/AREA.DAT", c.bytes);

    RunResult result = run(tree.root(), {"/f" + areaDat});

    EXPECT_EQ(2, result.status);
    EXPECT_EQ(overAreas(areaDat, c.refused ? notAnAreaFile(areaDat) : c.lines), result.output);
    EXPECT_FALSE(fileExists(tree.path("nowhere")));
  }
}

TEST(FaultCatalogue, AreaFileOf300Areas) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  std::vector<AreaFields> areas;
  for (int i = 0; i < 300; ++i)
    areas.push_back({"Area" + std::to_string(i),
                     dosPathOf(tree.path("nowhere/" + std::to_string(i))) + "\\", ""});
  std::string areaDat = tree.write("max/AREA.DAT", areaFile(areas));

  RunResult result = run(tree.root(), {"/f" + areaDat});

  EXPECT_EQ(2, result.status);
  std::string lines;
  for (int i = 0; i < 256; ++i)
    lines += foundArea(areas[i].name, areas[i].directory);
  lines += "More than 256 file areas: the rest of the area file was passed over.\n";
  for (int i = 0; i < 256; ++i)
    lines += "\nCan't find or open " + areas[i].directory + "FILES.BBS";
  EXPECT_EQ(overAreas(areaDat, lines), result.output);
  EXPECT_FALSE(fileExists(tree.path("nowhere")));
}

// ---- /k: an old DESCRIPT.ION at the most entries there is room for ----------

// Every table of /k is sized from the most entries it holds: at that many
// each is kept, and one more is refused with the old file as it was, never
// written past a table's end (the sanitizer stage runs this too; the MS-DOS
// build's own sizes are tested by the DOS differential).
TEST(FaultCatalogue, KeepAtTheMostEntriesThereIsRoomFor) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  for (int count : {kOldEntries, kOldEntries + 1}) {
    SCOPED_TRACE(count);
    ScratchTree tree;
    tree.write("FILES.BBS", "NEW.ZIP A new file\r\n");
    std::string old;
    for (int i = 0; i < count; ++i)
      old += "T" + std::to_string(i) + ".TXT typed\r\n";
    tree.write("descript.ion", old);
    Snapshot before = snapshot(tree.root());

    RunResult result = run(tree.root(), {"/k", "/n"});

    std::string description = dosPathOf(tree.root()) + "\\descript.ion";
    if (count == kOldEntries) {
      EXPECT_EQ(0, result.status);
      EXPECT_EQ(inDirectory(tree.root(), kFinding), result.output);
      EXPECT_EQ("NEW.ZIP A new file\r\n" + old, readBytes(tree.path("descript.ion")));
    } else {
      EXPECT_EQ(2, result.status);
      EXPECT_EQ(inDirectory(tree.root(), "\nToo many descriptions to keep in " + description +
                                             "; it stays as it was."),
                result.output);
      EXPECT_EQ("", changes(before, snapshot(tree.root())));
    }
  }
}

TEST(FaultCatalogue, AreaFileStringsWithoutTerminators) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  const std::string good = dosPathOf(tree.path("nowhere/good")) + "\\";
  const std::string goodLines = foundArea("Good", good);
  auto unterminated = [](size_t offset) {
    std::string record = areaRecord({"Broken", "C:\\FILES\\", ""});
    for (size_t i = offset; i < record.size(); ++i)
      if (record[i] == '\0')
        record[i] = 'x';
    return record;
  };
  struct Case {
    const char* what;
    std::string record;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"a name with no end", unterminated(8),
       "Passing over area with no end to its name: its record is damaged.\n"},
      {"a directory with no end", unterminated(398),
       "Passing over area Broken: a path has no end inside its record.\n"},
      {"a list path with no end", unterminated(638),
       "Passing over area Broken: a path has no end inside its record.\n"},
      {"a directory of 80 characters",
       areaRecord({"Broken", "C:\\" + std::string(76, 'D') + "\\", "C:\\FILES.BBS"}),
       "Passing over area Broken: a path is longer than 79 characters.\n"},
      {"a directory of 67 characters: no room for DESCRIPT.ION",
       areaRecord({"Broken", "C:\\" + std::string(64, 'D') + "\\", "C:\\FILES.BBS"}),
       "Passing over area Broken: its directory is longer than 66 characters.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A good area after the broken one shows that the reader goes on.
    std::string areaDat = tree.write("max/AREA.DAT", c.record + areaRecord({"Good", good, ""}));

    RunResult result = run(tree.root(), {"/f" + areaDat});

    EXPECT_EQ(2, result.status);
    EXPECT_EQ(overAreas(areaDat, c.line + goodLines + "\nCan't find or open " + good +
                                     "FILES.BBS"),
              result.output);
  }
}

TEST(FaultCatalogue, AreaFileThatIsNoFile) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  std::string fifo = tree.path("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  for (const std::string& areaDat : {std::string("/dev/zero"), fifo, tree.makeDirectory("dir")}) {
    SCOPED_TRACE(areaDat);
    RunResult result = run(tree.root(), {"/f" + areaDat});
    EXPECT_EQ(2, result.status);
    EXPECT_EQ(overAreas(areaDat, notAnAreaFile(areaDat)), result.output);
  }
}

// ---- Download paths without their final backslash ---------------------------

// "UPLOAD" and "FILES.BBS" once ran together into "UPLOADFILES.BBS", a list
// in the parent directory, and a named list gave a hidden
// "UPLOADdescript.ion" there.  The path gets its backslash, in an AREA.DAT
// as in a FAREA.DAT, and nothing is written outside the areas.
TEST(FaultCatalogue, DownloadPathWithoutItsBackslash) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  const std::string decoy = "DECOY.ZIP A list that lies in the parent directory\r\n";
  auto dos = [](ScratchTree& tree, const std::string& relative) {
    return dosPathOf(tree.path(relative));
  };
  for (bool farea : {false, true}) {
    SCOPED_TRACE(farea ? "FAREA.DAT" : "AREA.DAT");
    ScratchTree tree;
    tree.write("bbs/file/upload/FILES.BBS", "NEW.ZIP An upload\r\n");
    tree.write("bbs/file/upload/NEW.ZIP", "");
    tree.write("bbs/file/incoming/IN.ZIP", "");
    tree.write("bbs/lists/IN.BBS", "IN.ZIP From a list kept elsewhere\r\n");
    tree.write("bbs/file/uploadFILES.BBS", decoy);
    tree.write("bbs/file/uploadfiles.bbs", decoy);
    tree.write("bbs/file/DECOY.ZIP", "");
    std::string upload = dos(tree, "bbs/file/upload");
    std::string incoming = dos(tree, "bbs/file/incoming");
    std::string list = dos(tree, "bbs/lists/IN.BBS");
    std::string areaDat;
    if (farea) {
      FareaFile file = fareaFile({{"Uploads", upload, ""}, {"Incoming", incoming, list}});
      areaDat = tree.write("max/FAREA.DAT", file.dat);
      tree.write("max/FAREA.IDX", file.idx);
    } else {
      areaDat = tree.write("max/AREA.DAT", areaFile({{"Uploads", upload, ""},
                                                       {"Incoming", incoming, list}}));
    }
    Snapshot parent = snapshot(tree.path("bbs/file"));
    parent.erase("upload/descript.ion");

    RunResult result = run(tree.root(), {"/f" + areaDat});

    EXPECT_EQ(0, result.status);
    EXPECT_EQ(overAreas(areaDat, foundArea("Uploads", upload + "\\") +
                                     foundArea("Incoming", incoming + "\\") + kFinding),
              result.output);
    EXPECT_EQ("NEW.ZIP An upload\r\n", readBytes(tree.path("bbs/file/upload/descript.ion")));
    EXPECT_EQ("IN.ZIP From a list kept elsewhere\r\n",
              readBytes(tree.path("bbs/file/incoming/descript.ion")));
    Snapshot after = snapshot(tree.path("bbs/file"));
    after.erase("upload/descript.ion");
    after.erase("incoming/descript.ion");
    EXPECT_EQ("", changes(parent, after));
  }
}

// ---- FAREA.DAT: cut, damaged, and an index that points astray ---------------

// Each ends with exit status 2 and a line that says what is wrong; the
// areas before the damage are converted, and nothing is written for the
// records that are not understood.
TEST(FaultCatalogue, FareaFileDamaged) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  const std::string first = dosPathOf(tree.path("areas/first")) + "\\";
  const std::string second = dosPathOf(tree.path("areas/second")) + "\\";
  tree.write("areas/first/files.bbs", "ONE.ZIP The first area\r\n");
  tree.write("areas/first/ONE.ZIP", "");
  tree.write("areas/second/files.bbs", "TWO.ZIP The second area\r\n");
  tree.write("areas/second/TWO.ZIP", "");
  const FareaFile good = fareaFile({{"First", first, ""}, {"Second", second, ""}});
  const size_t last = good.offsets[1];
  std::string farPastHeap = good.dat;
  putFareaWord(farPastHeap, last + 12, 0x7777, false);
  std::string shortHeader = good.dat;
  putFareaWord(shortHeader, last, 20, false);
  std::string pastEnd = good.idx;
  putFareaDword(pastEnd, 24 + 20, 0x00100000, false);
  std::string intoRecord = good.idx;
  putFareaDword(intoRecord, 24 + 20, static_cast<uint32_t>(last - 10), false);
  const std::string firstOnly = foundArea("First", first);
  const std::string both = foundArea("First", first) + foundArea("Second", second);
  struct Case {
    const char* what;
    std::string dat;
    std::string idx;
    std::string lines;  // before the conversions
    bool secondWritten;
  };
  const std::string dat = dosPathOf(tree.path("max/FAREA.DAT"));
  const std::string idx = dosPathOf(tree.path("max/FAREA.IDX"));
  const std::vector<Case> cases = {
      {"cut inside a header", good.dat.substr(0, last + 40), "",
       firstOnly + dat + " is damaged: it ends inside a record's header; the rest was passed over.\n",
       false},
      {"cut inside a heap", good.dat.substr(0, good.dat.size() - 2), "",
       firstOnly + "Passing over area Second: a path has no end inside its record.\n", false},
      {"a string offset beyond the heap", farPastHeap, good.idx,
       firstOnly + "Passing over area Second: a path has no end inside its record.\n", false},
      {"a header shorter than 64 bytes", shortHeader, "",
       firstOnly + dat + " is damaged: a record's header is shorter than 64 bytes; the rest was "
                         "passed over.\n",
       false},
      {"an index entry past the end", good.dat, pastEnd,
       idx + " is damaged: an entry points past the end of the area file.\n" + both, true},
      {"an index entry into a record", good.dat, intoRecord,
       idx + " is damaged: an entry points into the middle of a record.\n" + both, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.write("max/FAREA.DAT", c.dat);
    if (c.idx.empty())
      unlink(tree.path("max/FAREA.IDX").c_str());
    else
      tree.write("max/FAREA.IDX", c.idx);
    unlink(tree.path("areas/first/descript.ion").c_str());
    unlink(tree.path("areas/second/descript.ion").c_str());

    RunResult result = run(tree.root(), {"/f" + dat});

    EXPECT_EQ(2, result.status);
    EXPECT_EQ(overAreas(dat, c.lines + kFinding), result.output);
    EXPECT_EQ("ONE.ZIP The first area\r\n", readBytes(tree.path("areas/first/descript.ion")));
    EXPECT_EQ(c.secondWritten, fileExists(tree.path("areas/second/descript.ion")));
  }
}

// ---- Promises of the conversion itself: on every host ---------------------

namespace {

// A Ctrl-Z in another program's data after an entry's Ctrl-D no longer
// ends the old DESCRIPT.ION under /k: the hand-typed entries after it stay.
TEST(FaultCatalogue, CtrlZInsideTheOldDescriptIon) {
  ScratchTree tree;
  tree.write("FILES.BBS", "A.ZIP From the list\r\n");
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
    tree.write(name, "");
  tree.write("DESCRIPT.ION", std::string("B.ZIP Typed\x04\x1a\x01 data\r\n") +
                                 "C.ZIP Typed after it\r\n\x1a");
  RunResult result = run(tree.root(), {"/k"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(inDirectory(tree.root(), kFinding), result.output);
  EXPECT_EQ(std::string("A.ZIP From the list\r\nB.ZIP Typed\x04\x1a\x01 data\r\n") +
                "C.ZIP Typed after it\r\n",
            readBytes(tree.path(replacedSpelling("DESCRIPT.ION"))));
}

// 120,000 lines of one name in the list and in the old DESCRIPT.ION: the
// run ends well within the catalogue's time (a walk over every other entry
// of the name for each line took minutes), and the first old entry is the
// one taken.
TEST(FaultCatalogue, ManyLinesOfOneNameUnderKeep) {
  ScratchTree tree;
  const int lines = 120000;
  std::string list, old;
  for (int i = 0; i < lines; ++i) {
    list += "A.ZIP New " + std::to_string(i) + "\r\n";
    old += "A.ZIP Old " + std::to_string(i) + "\x04" + std::to_string(i) + "\r\n";
  }
  tree.write("FILES.BBS", list);
  tree.write("A.ZIP", "");
  tree.write("DESCRIPT.ION", old);
  RunResult result = run(tree.root(), {"/k"});
  EXPECT_EQ(0, result.status);
  std::string written = readBytes(tree.path(replacedSpelling("DESCRIPT.ION")));
  EXPECT_EQ(0u, written.find("A.ZIP New 0\x04" "0\r\nA.ZIP New 1\x04" "0\r\n"));
  EXPECT_EQ(list.size() + lines * 2, written.size());
}

// Download paths that name a file or a device are directories that do not
// exist: nothing is written there or beside them, exit status 2.
TEST(FaultCatalogue, DownloadPathThatIsAFileOrADevice) {
  ScratchTree tree;
  tree.write("area.zip", "PK");
  tree.write("lists/ITS.BBS", "A.ZIP a\r\n");
  std::string file = dosPathOf(tree.path("area.zip")) + "\\";
  std::string list = dosPathOf(tree.path("lists/ITS.BBS"));
  std::string areaDat = tree.write("max/AREA.DAT", areaFile({{"File", file, list},
                                                             {"Device", "Z:\\dev\\null\\", list}}));
  Snapshot before = snapshot(tree.root());
  RunResult result = run(tree.root(), {"/f" + areaDat});
  EXPECT_EQ(2, result.status);
  EXPECT_EQ(overAreas(areaDat, foundArea("File", file) + foundArea("Device", "Z:\\dev\\null\\") +
                                   "\nError opening " + file + "descript.ion!" +
                                   "\nError opening Z:\\dev\\null\\descript.ion!"),
            result.output);
  EXPECT_EQ("", changes(before, snapshot(tree.root())));
}

// Names that some host finds though they are no file: a device, a trailing
// dot.  None is described, and no old entry of one is kept.
TEST(FaultCatalogue, NamesThatAreNoFile) {
  ScratchTree tree;
  tree.write("FILES.BBS", "NUL Nothing\r\nCON.ZIP Console\r\nREADME. Dot\r\nREADME Real\r\n");
  for (const char* name : {"NUL", "CON.ZIP", "README.", "README"})
    tree.write(name, "");
  tree.write("DESCRIPT.ION", "PRN Printer\r\nCOM1.TXT Port\r\n");
  RunResult result = run(tree.root(), {"/k"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("README Real\r\n", readBytes(tree.path(replacedSpelling("DESCRIPT.ION"))));
}

// Two areas of one directory: today's run keeps both lists' descriptions,
// where each area's run used to replace the other's.
TEST(FaultCatalogue, AreasThatShareADirectory) {
  ScratchTree tree;
  tree.write("area/FILES.BBS", "A.ZIP First list\r\n");
  tree.write("lists/SECOND.BBS", "B.ZIP Second list\r\n");
  tree.write("area/A.ZIP", "");
  tree.write("area/B.ZIP", "");
  std::string area = dosPathOf(tree.path("area")) + "\\";
  std::string areaDat = tree.write(
      "max/AREA.DAT",
      areaFile({{"First", area, ""}, {"Second", area, dosPathOf(tree.path("lists/SECOND.BBS"))}}));
  RunResult result = run(tree.root(), {"/f" + areaDat});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(overAreas(areaDat, foundArea("First", area) + foundArea("Second", area) + kFinding),
            result.output);
  EXPECT_EQ("A.ZIP First list\r\nB.ZIP Second list\r\n", readBytes(tree.path("area/descript.ion")));
}

// Switches written together are each taken: "/s/xZ" excludes drive Z, where
// everything after the /s used to be dropped and Z converted.
TEST(FaultCatalogue, SwitchesWrittenTogether) {
  ScratchTree tree;
  tree.write("area/FILES.BBS", "A.ZIP [01] On drive Z\r\n");
  tree.write("area/A.ZIP", "");
  std::string area = dosPathOf(tree.path("area")) + "\\";
  std::string areaDat = tree.write("max/AREA.DAT", areaFile({{"OnZ", area, ""}}));
  Snapshot before = snapshot(tree.root());
  RunResult result = run(tree.root(), {"/s/xZ", "/f" + areaDat});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(overAreas(areaDat, ""), result.output);
  EXPECT_EQ("", changes(before, snapshot(tree.root())));
}

}  // namespace
// ---- Failures once called success, and wrong text: a folder that no DOS --
// ---- path names, a directory too long for DESCRIPT.ION, /d's columns, ------
// ---- names that no Windows or MS-DOS file holds ----------------------------

namespace {

// /r over a folder whose name holds a backslash: said by its host path,
// nothing below it touched, exit status 2, the rest of the tree converted.
TEST(FaultCatalogue, FolderThatNoDosPathNamesIsNoSuccess) {
  SKIP_UNDER_RUNNER("a Windows host can hold no name with a backslash");
  ScratchTree tree;
  tree.write("A/FILES.BBS", "A.ZIP Beside it\r\n");
  tree.write("A/A.ZIP", "");
  tree.write("B\\C/FILES.BBS", "C.ZIP Behind a backslash\r\n");
  tree.write("B\\C/C.ZIP", "");
  tree.write("B\\C/descript.ion", "C.ZIP Kept\r\n");
  Snapshot before = snapshot(tree.path("B\\C"));
  RunResult result = run(tree.root(), {"/r"});
  EXPECT_EQ(2, result.status);
  EXPECT_NE(std::string::npos,
            result.output.find(consoleText("\nCan't enter directory " + tree.path("B\\C") +
                                           ": no DOS path can name it (its name holds a "
                                           "backslash).")))
      << result.output;
  EXPECT_EQ("", changes(before, snapshot(tree.path("B\\C"))));
  EXPECT_EQ("A.ZIP Beside it\r\n", readBytes(tree.path("A/descript.ion")));
}

// A directory of 67 characters, too long for its DESCRIPT.ION's path:
// refused before its list is read, in a run inside it and under /r, its
// old DESCRIPT.ION left as it was, exit status 2.  (Its list used to be
// read, and the run then failed to open descript.ion.)
TEST(FaultCatalogue, DirectoryTooLongForItsDescriptIon) {
  ScratchTree tree;
  const std::string top = dosPathOf(tree.root());
  if (top.size() + 2 > 66)
    GTEST_SKIP() << "the scratch folder's path is too long to grow from: " << top;
  const std::string over(67 - top.size() - 1, 'L');
  tree.write(over + "/FILES.BBS", "O.ZIP One past\r\n");
  tree.write(over + "/O.ZIP", "");
  tree.write(over + "/descript.ion", "O.ZIP Kept\r\n");
  Snapshot before = snapshot(tree.root());
  const std::string shown = top + "\\" + over;
  ASSERT_EQ(67u, shown.size());
  const std::string tooLong = "\nThe current directory's path is longer than 66 characters: ";

  RunResult inside = run(tree.path(over), {});
  EXPECT_EQ(2, inside.status);
  EXPECT_EQ(bannerText() + consoleText(tooLong + shown + kDone), inside.output);
  RunResult walked = run(tree.root(), {"/r"});
  EXPECT_EQ(2, walked.status);
  EXPECT_EQ(bannerText() + consoleText(tooLong + shown + kDone), walked.output);
  EXPECT_EQ("", changes(before, snapshot(tree.root())));
}

// /d in lists that other countries and tools write, and in one whose
// titles begin with a number: a title's number stays, the columns go
// whole.
TEST(FaultCatalogue, ColumnsOfOtherListsUnderD) {
  struct Case {
    const char* what;
    std::string list;
    std::string written;
  };
  const Case cases[] = {
      {"titles that begin with a number",
       "ROW.ZIP 3 in a row\r\nDWARFS.ZIP 7 dwarfs\r\nLIVES.ZIP 9 lives\r\nTOOLS.ZIP 101 tools\r\n",
       "ROW.ZIP 3 in a row\r\nDWARFS.ZIP 7 dwarfs\r\nLIVES.ZIP 9 lives\r\nTOOLS.ZIP 101 tools\r\n"},
      {"European sizes and dates",
       "ROW.ZIP 1.234.567 27.03.1994 Spiel\r\nDWARFS.ZIP 12.345 01.12.93 Zwerge\r\n"
       "LIVES.ZIP 999 31.01.1994 Leben\r\n",
       "ROW.ZIP Spiel\r\nDWARFS.ZIP Zwerge\r\nLIVES.ZIP Leben\r\n"},
      {"a listing's sizes and dates",
       "ROW.ZIP 1,234,567 Mar 27 1994 Game\r\nDWARFS.ZIP 120kb 3/7/94 Dwarfs\r\n"
       "LIVES.ZIP 1.2M 27-Mar-94 Lives\r\n",
       "ROW.ZIP Game\r\nDWARFS.ZIP Dwarfs\r\nLIVES.ZIP Lives\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTree tree;
    tree.write("FILES.BBS", c.list);
    for (const char* name : {"ROW.ZIP", "DWARFS.ZIP", "LIVES.ZIP", "TOOLS.ZIP"})
      tree.write(name, "");
    RunResult result = run(tree.root(), {"/d"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(inDirectory(tree.root(), kFinding), result.output);
    EXPECT_EQ(c.written, readBytes(tree.path("descript.ion")));
  }
}

// Names that no Windows or MS-DOS file holds, though Linux holds files of
// those names: none is described, and no old entry of one is kept, so
// that every host writes the same DESCRIPT.ION.
TEST(FaultCatalogue, NamesThatNoDosFileHolds) {
  ScratchTree tree;
  tree.write("FILES.BBS",
             "A*B.ZIP Star\r\nGAM?.ARJ Query\r\nA|B.TXT Bar\r\nA\x01" "B.TXT Control\r\n"
             "REAL.ZIP Real\r\n");
  for (const char* name : {"A*B.ZIP", "GAM?.ARJ", "A|B.TXT", "A\x01" "B.TXT", "REAL.ZIP",
                           "OLD<1>.TXT", "OLD\"2\".TXT", "TYPED.TXT"})
    tree.write(name, "");
  tree.write("DESCRIPT.ION",
             "OLD<1>.TXT Old angle\r\n\"OLD\"2\".TXT\" Old quote\r\nTYPED.TXT Typed by hand\r\n");
  RunResult result = run(tree.root(), {"/k"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("REAL.ZIP Real\r\nTYPED.TXT Typed by hand\r\n",
            readBytes(tree.path(replacedSpelling("DESCRIPT.ION"))));
}

}  // namespace

// ---- /r in a tree that changes under it: folders swapped for links, a ------
// ---- folder mounted inside itself ------------------------------------------

namespace {

// Swaps `a` and `b` (a folder and a link) in one step, again and again, in
// a child process of its own until the object goes.
class SwapLoop {
 public:
  SwapLoop(const std::string& a, const std::string& b) {
    pid_t parent = getpid();
    child_ = fork();
    if (child_ == 0) {
      // Never outlives the test, however that ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      while (getppid() == parent)
        renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      _exit(0);
    }
  }
  ~SwapLoop() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  bool running() const { return child_ > 0; }

 private:
  pid_t child_ = -1;
};

// A bind mount, undone when the object goes (before the tree that holds
// it is removed, which would otherwise walk into it).
class BindMount {
 public:
  BindMount(const std::string& source, const std::string& target) : target_(target) {
    mounted_ = mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    error_ = mounted_ ? "" : strerror(errno);
  }
  ~BindMount() {
    if (mounted_)
      umount2(target_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string target_;
  bool mounted_;
  std::string error_;
};

// The folder `name` of `root` swapped for a link to `outside`, as a user
// who owns the folder could: the old folder goes to `name`.real.
void swapForLink(const std::string& root, const std::string& name, const std::string& outside) {
  EXPECT_EQ(0, rename((root + "/" + name).c_str(), (root + "/" + name + ".real").c_str()));
  EXPECT_EQ(0, symlink(outside.c_str(), (root + "/" + name).c_str()));
}

// At the first write of a temporary file in the folder `name` of `root`:
// the folder swapped for a link to `outside`, then Ctrl-C.  The watch is on
// the folder itself, wherever it goes.
std::function<void(pid_t)> swapAtFirstWrite(const std::string& root, const std::string& name,
                                            const std::string& outside, bool* sent) {
  int watch = inotify_init1(IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(inotify_add_watch(watch, (root + "/" + name).c_str(), IN_MODIFY), 0);
  *sent = false;
  return [watch, root, name, outside, sent](pid_t program) {
    char events[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
    struct pollfd ready = {watch, POLLIN, 0};
    while (!*sent && poll(&ready, 1, kSeconds * 1000) > 0) {
      ssize_t got = read(watch, events, sizeof events);
      for (char* at = events; got > 0 && at < events + got;) {
        const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(at);
        if (event->len && strncmp(event->name, ".blurbit-", 9) == 0) {
          swapForLink(root, name, outside);
          kill(program, SIGINT);
          *sent = true;
          break;
        }
        at += sizeof(struct inotify_event) + event->len;
      }
    }
    close(watch);
  };
}

}  // namespace

// A user who owns a folder of the tree swaps it for a link to a folder
// outside, over and over, while root's /r runs: each run either enters the
// folder itself or says it can't, and nothing outside is ever read for the
// tree, written, or removed, its DESCRIPT.ION included.
TEST(FaultCatalogue, FolderSwappedForALinkWhileTheTreeIsWalked) {
  // blurbit.exe holds each folder against Windows programs; Wine's sharing
  // does not bind a Linux process, which can still swap it.
  SKIP_UNDER_RUNNER("Wine's sharing binds no Linux process");
  ScratchTree tree;
  ScratchTree outside;
  outside.write("FILES.BBS", "OUT.ZIP Listed outside\r\n");
  outside.write("OUT.ZIP", "data");
  writeEarlier(outside, "DESCRIPT.ION");
  Snapshot before = snapshot(outside.root());
  tree.write("USER/FILES.BBS", "IN.ZIP Listed inside\r\n");
  tree.write("USER/IN.ZIP", "data");
  ASSERT_EQ(0, symlink(outside.root().c_str(), tree.path("SWAP").c_str()));
  SwapLoop swapping(tree.path("USER"), tree.path("SWAP"));
  ASSERT_TRUE(swapping.running());

  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RunResult result = run(tree.root(), {"/r", "/k"});
    EXPECT_TRUE(result.status == 0 || result.status == 2) << result.output;
    EXPECT_EQ("", changes(before, snapshot(outside.root())));
  }
}

// Ctrl-C while DESCRIPT.ION is written, just after its folder was swapped
// for a link to a folder outside: the half-written file goes from the
// folder it was written in, and the folder outside is left as it was.
TEST(FaultCatalogue, StopAfterTheFolderWasSwappedTakesItsFileAlong) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  ScratchTree outside;
  outside.write("FILES.BBS", "OUT.ZIP Listed outside\r\n");
  writeEarlier(outside, "DESCRIPT.ION");
  Snapshot outsideBefore = snapshot(outside.root());
  tree.write("USER/FILES.BBS", bigList(400000));
  writeEarlier(tree, "USER/DESCRIPT.ION");
  Snapshot userBefore = snapshot(tree.path("USER"));
  bool sent = false;
  RunOptions options;
  options.whileRunning = swapAtFirstWrite(tree.root(), "USER", outside.root(), &sent);

  RunResult result = run(tree.root(), {"/r", "/n"}, options);

  ASSERT_TRUE(sent);
  EXPECT_EQ(SIGINT, result.signal) << result.output;
  EXPECT_EQ("", changes(userBefore, snapshot(tree.path("USER.real"))));
  EXPECT_EQ("", changes(outsideBefore, snapshot(outside.root())));
}

// A folder of the tree that shows the tree itself again (a bind mount of
// the tree inside it, as root may make by mistake) is walked once: /v says
// it is passed over, every area is converted once, and the run ends with
// exit status 0.  blurbit.exe under Wine tells it by the same identity.
TEST(FaultCatalogue, FolderMountedInsideItselfIsWalkedOnce) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a bind mount needs root";
  ScratchTree tree;
  tree.write("FILES.BBS", "TOP.ZIP At the top\r\n");
  tree.write("TOP.ZIP", "data");
  tree.write("SUB/FILES.BBS", "SUB.ZIP One down\r\n");
  tree.write("SUB/SUB.ZIP", "data");
  tree.makeDirectory("SUB/LOOP");
  BindMount loop(tree.root(), tree.path("SUB/LOOP"));
  if (!loop.mounted())
    GTEST_SKIP() << "mount --bind is not allowed here: " << loop.error();

  RunResult result = run(tree.root(), {"/r", "/v"});

  const std::string top = dosPathOf(tree.root());
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(bannerText() +
                consoleText("\nProcessing " + top + "\\files.bbs" + kFinding +
                            "\n1 description written to " + top + "\\descript.ion"
                            "\nProcessing " + top + "\\SUB\\files.bbs"
                            "\n1 description written to " + top + "\\SUB\\descript.ion"
                            "\nPassed over " + top + "\\SUB\\LOOP: it is " + top + " again" +
                            kDone),
            result.output);
  EXPECT_EQ("TOP.ZIP At the top\r\n", readBytes(tree.path("descript.ion")));
  EXPECT_EQ("SUB.ZIP One down\r\n", readBytes(tree.path("SUB/descript.ion")));
}

// ---- DESCRIPT.ION in two spellings: a disk blind to case, a stopped run ----
//
// On Linux the new file is descript.ion, and an old one spelt otherwise goes
// once the new one is in place.  On a disk that takes names regardless of
// case the two spellings are one file, which must stay; on an ordinary disk
// a run stopped between the two steps leaves both, and the next run must
// keep the entries typed into either.

// A tree of two areas on a FAT image (a DOS BBS disk mounted through
// fusefat), each with the DESCRIPT.ION that DOS wrote and an entry typed
// by hand: one area's list changed, the other's not.  /r /k keeps every
// description in one file per area.  fusefat keeps no hidden attribute:
// each area says so, with status 2.
TEST(FaultCatalogue, DiskBlindToCaseLosesNoDescription) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  ScratchTree tree;
  CaseBlindDisk disk(CaseBlindDisk::kFatImage, tree.root());
  NEED_CASE_BLIND_DISK(disk, CaseBlindDisk::kFatImage);
  const std::string root = disk.folder();
  const char kTyped[] = "TYPED.TXT Typed by the sysop\r\n";
  // The disk is the tree's folder "disk".
  for (const std::string area : {"CHANGED", "SAME"}) {
    std::string at = "disk/" + area + "/";
    tree.write(at + "EDITOR.ZIP", "");
    tree.write(at + "TYPED.TXT", "");
    tree.write(at + "FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write(at + "DESCRIPT.ION", (area == "SAME" ? "EDITOR.ZIP Small text editor\r\n"
                                                    : "EDITOR.ZIP An older text\r\n") +
                                        std::string(kTyped));
  }
  ASSERT_EQ(tree.path("disk"), root);

  RunResult result = run(root, {"/r", "/k"});

  EXPECT_EQ(2, result.status);
  std::string dosRoot = dosPathOf(root);
  EXPECT_EQ(bannerText() + consoleText("\nProcessing " + dosRoot + "\\CHANGED\\files.bbs" +
                                       kFinding + "\nError hiding file!\nProcessing " + dosRoot +
                                       "\\SAME\\files.bbs\nError hiding file!" + kDone),
            result.output);
  for (const char* area : {"CHANGED", "SAME"}) {
    SCOPED_TRACE(area);
    std::string at = root + "/" + area;
    // Read by the new file's name: FUSE may still hold the size that the
    // old name's file had.
    EXPECT_EQ(std::string("EDITOR.ZIP Small text editor\r\n") + kTyped,
              readBytes(at + "/descript.ion"));
    std::vector<std::string> names = listDirectory(at);
    EXPECT_EQ(4u, names.size()) << "one DESCRIPT.ION beside the list and its two files";
    EXPECT_TRUE(temporaries(at).empty());
  }
}

// A run killed just after its new descript.ion took its place, before the
// old DESCRIPT.ION went: both are there, whole.  The next /k run keeps the
// entry typed into the old one, and leaves one file.  Where the old
// spelling is read-only, both stay as they are.
TEST(FaultCatalogue, RunStoppedBetweenTheTwoSpellings) {
  SKIP_UNDER_RUNNER(kLinuxHostOnly);
  if (!shell("strace -o /dev/null true"))
    GTEST_SKIP() << "strace is missing or may not trace here";
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "the old spelling read-only" : "both writable");
    ScratchTree tree;
    tree.write("FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write("EDITOR.ZIP", "");
    tree.write("TYPED.TXT", "");
    const std::string kOld = "EDITOR.ZIP An older text\r\nTYPED.TXT Typed by the sysop\r\n";
    std::string upper = tree.write("DESCRIPT.ION", kOld);
    RunOptions killed;
    killed.wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=unlink,unlinkat",
                      "-e", "inject=unlink,unlinkat:signal=KILL", "--"};
    const char* asan = getenv("ASAN_OPTIONS");
    killed.environment = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
    RunResult first = run(tree.root(), {}, killed);
    ASSERT_EQ(SIGKILL, first.signal) << first.output;
    ASSERT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(tree.path("descript.ion")));
    ASSERT_EQ(kOld, readBytes(upper));
    if (readOnly) {
      ASSERT_EQ(0, chmod(upper.c_str(), 0444));
    }

    RunResult second = run(tree.root(), {"/k"});

    if (readOnly) {
      EXPECT_EQ(2, second.status);
      EXPECT_EQ(inDirectory(tree.root(), "\nError opening " + dosPathOf(tree.root()) +
                                             "\\descript.ion!"),
                second.output);
      EXPECT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(tree.path("descript.ion")));
      EXPECT_EQ(kOld, readBytes(upper));
    } else {
      EXPECT_EQ(0, second.status);
      EXPECT_EQ(inDirectory(tree.root(), kFinding), second.output);
      EXPECT_EQ("EDITOR.ZIP Small text editor\r\nTYPED.TXT Typed by the sysop\r\n",
                readBytes(tree.path("descript.ion")));
      EXPECT_FALSE(fileExists(upper));
    }
    EXPECT_TRUE(temporaries(tree.root()).empty());
  }
}

// ---- The Windows host: blurbit.exe under Wine --------------------------------

namespace {

const char kWineOnly[] = "the Windows rows are for blurbit.exe under Wine";

bool underWine() {
  return programRunner().find("wine") != std::string::npos;
}
#define SKIP_UNLESS_WINE()                                              \
  do {                                                                  \
    if (!underWine())                                                   \
      GTEST_SKIP() << kWineOnly;                                        \
  } while (0)

// The names in `directory` that the Windows host's temporary files take.
std::vector<std::string> windowsTemporaries(const std::string& directory) {
  std::vector<std::string> found;
  for (const std::string& name : listDirectory(directory))
    if (name.compare(0, 8, "~blurbit") == 0)
      found.push_back(name);
  return found;
}

std::string directoryOfProgram() {
  std::string program = programPath();
  size_t slash = program.rfind('/');
  return slash == std::string::npos ? "." : program.substr(0, slash);
}

// Another Windows program, under the same Wine prefix, holding a file open
// for reading and letting nobody delete or replace it, until release().
class HeldFile {
 public:
  explicit HeldFile(const std::string& dosPath) {
    std::string holder;
    for (const std::string& candidate :
         {directoryOfProgram() + "/blurbit_hold_file.exe", directoryOfProgram() + "/tests/blurbit_hold_file.exe"})
      if (fileExists(candidate))
        holder = candidate;
    if (holder.empty())
      return;
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0)
      return;
    child_ = fork();
    if (child_ == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      close(input[0]), close(input[1]), close(output[0]), close(output[1]);
      if (const char* prefix = getenv("BLURBIT_WINEPREFIX"))
        setenv("WINEPREFIX", prefix, 1);
      execlp("wine", "wine", holder.c_str(), dosPath.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    toHolder_ = input[1];
    char said[5] = "";
    struct pollfd ready = {output[0], POLLIN, 0};
    holding_ = poll(&ready, 1, kSeconds * 1000) > 0 && read(output[0], said, 4) == 4 &&
               memcmp(said, "held", 4) == 0;
    close(output[0]);
  }
  ~HeldFile() { release(); }
  bool holding() const { return holding_; }
  void release() {
    if (toHolder_ >= 0)
      close(toHolder_);
    toHolder_ = -1;
    if (child_ > 0)
      waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int toHolder_ = -1;
  bool holding_ = false;
};

// `text` as one word of a shell command.
std::string quoted(const std::string& text) {
  std::string word = "'";
  for (char c : text)
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

// Another program has the old DESCRIPT.ION open and lets nobody replace it:
// the new one, written whole, can't take its place.  The old one stays, no
// temporary file is left, and the run ends with exit status 2.
TEST(FaultCatalogue, WindowsDescriptIonInUse) {
  SKIP_UNLESS_WINE();
  ScratchTree tree;
  tree.write("FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
  tree.write("EDITOR.ZIP", "");
  writeEarlier(tree, "DESCRIPT.ION");
  Snapshot before = snapshot(tree.root());
  HeldFile held(dosPathOf(tree.path("DESCRIPT.ION")));
  if (!held.holding())
    GTEST_SKIP() << "blurbit_hold_file.exe is not beside " << programPath();

  RunResult result = run(tree.root(), {});
  held.release();

  EXPECT_EQ(2, result.status);
  EXPECT_EQ(inDirectory(tree.root(), std::string(kFinding) + "\nCan't replace " +
                                         dosPathOf(tree.root()) + "\\descript.ion!"),
            result.output);
  EXPECT_EQ("", changes(before, snapshot(tree.root())));
}

// Ctrl-C typed at the console that runs blurbit.exe, with its report
// redirected to a log, in the middle of a run over many areas: the run
// ends with exit status 3, as on MS-DOS, the DESCRIPT.ION being written is
// thrown away and the old one kept, and the log holds everything written
// before the stop.  The key goes through a terminal (tmux), as a sysop's.
TEST(FaultCatalogue, WindowsCtrlCEndsTheRunWithStatus3) {
  SKIP_UNLESS_WINE();
  if (system("tmux -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux is not installed";
  ScratchTree tree;
  const int kAreas = 60;
  std::string list = tree.write("lists/FILES.BBS", bigList(100000));
  std::vector<AreaFields> areas;
  for (int i = 0; i < kAreas; ++i) {
    std::string directory = "a" + std::to_string(i);
    writeEarlier(tree, directory + "/DESCRIPT.ION");
    areas.push_back({"Area" + std::to_string(i), dosPathOf(tree.path(directory)) + "\\", dosPathOf(list)});
  }
  std::string areaDat = tree.write("max/AREA.DAT", areaFile(areas));
  std::string command;
  if (const char* prefix = getenv("BLURBIT_WINEPREFIX"))
    command += "WINEPREFIX=" + quoted(prefix) + " ";
  command += programRunner() + " " + quoted(programPath()) + " " + quoted("/f" + areaDat) + " /n >" +
             quoted(tree.path("log")) + "; echo $? >" + quoted(tree.path("status.new")) + "; mv " +
             quoted(tree.path("status.new")) + " " + quoted(tree.path("status"));
  // bash, which waits for the program after the Ctrl-C that it sees too,
  // and goes on if the program exits by itself.
  tree.write("run.sh", "cd " + quoted(tree.root()) + " || exit\n" + command + "\n");
  const std::string tmux = "tmux -f /dev/null -S " + quoted(tree.path("tmux.socket"));
  ASSERT_EQ(0, system((tmux + " new-session -d -s run -x 200 -y 50 " + quoted("bash " + tree.path("run.sh"))).c_str()));

  // Ctrl-C once the 6th area's DESCRIPT.ION is written: the program's
  // temporary files have been through more than its few slots by then.
  auto replaced = [&](int area) {
    return readBytes(tree.path("a" + std::to_string(area) + "/DESCRIPT.ION")) != kEarlier;
  };
  time_t deadline = time(nullptr) + kSeconds;
  while (!replaced(5) && !fileExists(tree.path("status")) && time(nullptr) < deadline)
    usleep(5000);
  EXPECT_EQ(0, system((tmux + " send-keys -t run C-c").c_str()));
  while (!fileExists(tree.path("status")) && time(nullptr) < deadline)
    usleep(20000);
  system((tmux + " kill-server 2>/dev/null").c_str());

  ASSERT_TRUE(fileExists(tree.path("status"))) << "the run did not end within " << kSeconds << " s";
  EXPECT_EQ("3\n", readBytes(tree.path("status")));
  std::string found;
  for (const AreaFields& area : areas)
    found += foundArea(area.name, area.directory);
  EXPECT_EQ(bannerText() + consoleText("\nSearching " + areaDat + " for file areas...\n" + found + kFinding),
            readBytes(tree.path("log")));
  const std::string written = readBytes(tree.path("a0/DESCRIPT.ION"));
  EXPECT_GT(written.size(), 1000000u);
  int done = 0;
  for (int i = 0; i < kAreas; ++i) {
    SCOPED_TRACE("area " + std::to_string(i));
    std::string directory = tree.path("a" + std::to_string(i));
    std::string bytes = readBytes(directory + "/DESCRIPT.ION");
    EXPECT_TRUE(bytes == kEarlier || bytes == written) << "a DESCRIPT.ION of " << bytes.size() << " bytes";
    EXPECT_EQ(2, dosAttributeBits(directory + "/DESCRIPT.ION"));
    EXPECT_EQ(std::vector<std::string>(), windowsTemporaries(directory));
    done += bytes == written;
  }
  EXPECT_GE(done, 6);
  EXPECT_LT(done, kAreas) << "the run was over before the Ctrl-C";
}

// Killed outright (SIGKILL to Wine, as a task manager's End task): nothing
// can be removed then.  The old DESCRIPT.ION is whole, and the half-written
// one is left under a name of its own, hidden as the old one is.
TEST(FaultCatalogue, WindowsKilledHalfWayKeepsTheEarlierDescriptIon) {
  SKIP_UNLESS_WINE();
  ScratchTree tree;
  tree.write("FILES.BBS", bigList(400000));
  writeEarlier(tree, "DESCRIPT.ION");
  Snapshot before = snapshot(tree.root());
  bool sent = false;
  RunOptions options;
  options.whileRunning = signalAtFirstWrite(tree.root(), SIGKILL, &sent, "~blurbit");
  RunResult result = run(tree.root(), {"/n"}, options);

  ASSERT_TRUE(sent);
  EXPECT_EQ(SIGKILL, result.signal) << "the program ended before the signal";
  Snapshot after = snapshot(tree.root());
  std::vector<std::string> left = windowsTemporaries(tree.root());
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ(2, dosAttributeBits(tree.path(left[0])));
  after.erase(left[0]);
  EXPECT_EQ("", changes(before, after));
}

// A report that can't be written (a log on a full disk) is something asked
// for that was not done: exit status 2, though every area was converted.
TEST(FaultCatalogue, WindowsStandardOutputOnAFullDisk) {
  SKIP_UNLESS_WINE();
  ScratchTree tree;
  tree.write("FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
  tree.write("EDITOR.ZIP", "");
  RunOptions options;
  options.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};

  RunResult result = run(tree.root(), {}, options);

  EXPECT_EQ(2, result.status);
  EXPECT_EQ("", result.output);
  EXPECT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(tree.path("descript.ion")));
  EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
}

// ---- Access and the read-only bit under Wine: the mode, Samba's bit ---------

namespace {

// Permission bits as a sysop reads them: "640".
std::string octal(int bits) {
  char text[16];
  snprintf(text, sizeof text, "%o", static_cast<unsigned>(bits));
  return text;
}

}  // namespace

// The new DESCRIPT.ION is readable and writable by no more users than the
// old one: on Linux it takes the mode, and so does blurbit.exe under Wine,
// where copying the old file's security descriptor once widened it (600
// came out 770, 606 came out 777).  Also on a drive table with C: alone,
// where Wine has no drive for "/" and no temporary folder.
TEST(FaultCatalogue, NewFileKeepsTheOldOnesMode) {
  struct Case {
    mode_t mode;
    bool driveCAlone;
  };
  for (const Case& c : {Case{0600, false}, Case{0606, false}, Case{0620, false}, Case{0640, false},
                        Case{0644, false}, Case{0664, false}, Case{0600, true}, Case{0640, true}}) {
    const mode_t mode = c.mode;
    SCOPED_TRACE("mode " + octal(static_cast<int>(mode)) + (c.driveCAlone ? " on C: alone" : ""));
    ScratchTree tree;
    std::string area = c.driveCAlone ? "drive_c/area/" : "";
    tree.write(area + "FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write(area + "EDITOR.ZIP", "");
    std::string old = writeEarlier(tree, area + "DESCRIPT.ION");
    ASSERT_EQ(0, chmod(old.c_str(), mode));
    RunOptions options;
    if (c.driveCAlone) {
      std::string devices = tree.makeDirectory("prefix/dosdevices");
      ASSERT_EQ(0, symlink(tree.path("drive_c").c_str(), (devices + "/c:").c_str()));
      options.environment = {"WINEPREFIX=" + tree.path("prefix")};
    }

    RunResult result = run(tree.path(area), {}, options);

    EXPECT_EQ(0, result.status) << result.output;
    std::string now = tree.path(area + replacedSpelling("DESCRIPT.ION"));
    EXPECT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(now));
    int kept = fileMode(now);
    EXPECT_EQ(octal(0), octal(kept & ~static_cast<int>(mode))) << "bits that the old file had not";
    EXPECT_EQ(octal(static_cast<int>(mode)), octal(kept));
    EXPECT_EQ(2, dosAttributeBits(now));
  }
}

// The starts of the Unix program that gives a new file the old one's mode
// under Wine, in the strace log `log` of a run.
int modeHelperStarts(const std::string& log) {
  std::string text = readBytes(log);
  int starts = 0;
  for (size_t at = text.find("execve(\"/bin/chmod\""); at != std::string::npos;
       at = text.find("execve(\"/bin/chmod\"", at + 1))
    ++starts;
  return starts;
}

// Wine keeps two descriptors for each Unix program that a Windows program
// starts, until the run ends: the mode is copied only for a new file that
// takes the old one's place, never for one left in place.
TEST(FaultCatalogue, OnlyAReplacementStartsTheModeHelper) {
  SKIP_UNLESS_WINE();
  if (!shell("strace -o /dev/null true"))
    GTEST_SKIP() << "strace is missing or may not trace here";
  const std::string written = "EDITOR.ZIP Small text editor\r\n";
  struct Case {
    const char* what;
    std::string old;
    const char* attributes;
    mode_t mode;
    int starts;
  };
  for (const Case& c : {Case{"unchanged", written, "0x2", 0600, 0},
                        Case{"changed", kEarlier, "0x2", 0640, 1},
                        Case{"same bytes, not hidden", written, "0x0", 0600, 1}}) {
    SCOPED_TRACE(c.what);
    ScratchTree tree;
    tree.write("FILES.BBS", written);
    tree.write("EDITOR.ZIP", "");
    std::string old = tree.write("descript.ion", c.old);
    ASSERT_TRUE(setDosAttributes(old, c.attributes));
    ASSERT_EQ(0, chmod(old.c_str(), c.mode));
    struct stat before;
    ASSERT_EQ(0, stat(old.c_str(), &before));
    std::string log = tree.path("trace");
    RunOptions options;
    options.wrapper = {"strace", "-f", "-qq", "-e", "trace=execve", "-o", log, "--"};

    RunResult result = run(tree.root(), {}, options);

    EXPECT_EQ(0, result.status);
    EXPECT_EQ(inDirectory(tree.root(), kFinding), result.output);
    EXPECT_EQ(c.starts, modeHelperStarts(log));
    EXPECT_EQ(written, readBytes(old));
    EXPECT_EQ(2, dosAttributeBits(old));
    EXPECT_EQ(octal(static_cast<int>(c.mode)), octal(fileMode(old)));
    struct stat now;
    ASSERT_EQ(0, stat(old.c_str(), &now));
    EXPECT_EQ(c.starts == 0, before.st_ino == now.st_ino) << "left in place, or put in place";
    EXPECT_EQ(std::vector<std::string>(), windowsTemporaries(tree.root()));
  }
}

// A nightly /r over more folders than Wine has descriptors for, each with
// its DESCRIPT.ION of the last run: every folder is converted, status 0.
// Wine takes the hard limit of open files as its own.
TEST(FaultCatalogue, UnchangedTreeOverMoreFoldersThanOpenFilesAllow) {
  SKIP_UNLESS_WINE();
  const int kFolders = 512;
  ScratchTree tree;
  for (int i = 0; i < kFolders; ++i) {
    std::string folder = "area" + std::to_string(i) + "/";
    tree.write(folder + "FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    tree.write(folder + "EDITOR.ZIP", "");
  }
  RunResult first = run(tree.root(), {"/r"});
  ASSERT_EQ(0, first.status) << first.output;
  RunOptions limited;
  limited.wrapper = {"sh", "-c", "ulimit -n 400 && exec \"$0\" \"$@\""};

  RunResult result = run(tree.root(), {"/r"}, limited);

  EXPECT_EQ(0, result.status);
  size_t error = result.output.find("Error");
  EXPECT_EQ(std::string::npos, error) << result.output.substr(error == std::string::npos ? 0 : error, 200);
  EXPECT_TRUE(first.output == result.output) << "the same report as the first run's";
  for (int i = 0; i < kFolders; ++i) {
    std::string path = tree.path("area" + std::to_string(i) + "/descript.ion");
    ASSERT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(path)) << path;
    ASSERT_EQ(2, dosAttributeBits(path)) << path;
  }
}

// Past Wine's descriptors for the mode helper, a changed folder's new file
// can't take the old one's mode: the old file stays as it was, with no
// temporary file left beside it, and the run ends with status 2.  Those
// before it are replaced and keep their mode.
TEST(FaultCatalogue, ReplacementsPastWinesDescriptorsKeepTheOldFiles) {
  SKIP_UNLESS_WINE();
  const int kFolders = 300;
  const std::string written = "EDITOR.ZIP Small text editor\r\n";
  ScratchTree tree;
  for (int i = 0; i < kFolders; ++i) {
    std::string folder = "area" + std::to_string(i) + "/";
    tree.write(folder + "FILES.BBS", written);
    tree.write(folder + "EDITOR.ZIP", "");
    ASSERT_EQ(0, chmod(writeEarlier(tree, folder + "descript.ion").c_str(), 0640));
  }
  RunOptions limited;
  limited.wrapper = {"sh", "-c", "ulimit -n 400 && exec \"$0\" \"$@\""};

  RunResult result = run(tree.root(), {"/r"}, limited);

  EXPECT_EQ(2, result.status);
  int replaced = 0, kept = 0;
  for (int i = 0; i < kFolders; ++i) {
    std::string folder = tree.path("area" + std::to_string(i));
    std::string path = folder + "/descript.ion";
    std::string now = readBytes(path);
    ASSERT_TRUE(now == written || now == kEarlier) << path;
    (now == written ? replaced : kept) += 1;
    EXPECT_EQ("640", octal(fileMode(path))) << path;
    EXPECT_EQ(std::vector<std::string>(), windowsTemporaries(folder)) << folder;
    if (now == kEarlier) {
      EXPECT_NE(std::string::npos,
                result.output.find("Error writing " + dosPathOf(folder) + "\\descript.ion!"))
          << folder;
    }
  }
  EXPECT_GT(replaced, 0);
  EXPECT_GT(kept, 0);
}

// Samba keeps a file's read-only bit in user.DOSATTRIB (0x1) and leaves its
// write bits, and the Linux host refuses such a file
// (ReadOnlyKeptOnlyInTheDosAttributesIsHonoured).  Wine shows a Windows
// program only the hidden and system bits of that attribute, so
// blurbit.exe can't see the protection: the file is replaced, with exit
// status 0, and the new one is hidden without the bit, as the README says.
// Should Wine come to show the bit, the run is refused here and this row,
// and the README's Samba line, change with it.
TEST(FaultCatalogue, WindowsCannotSeeSambasReadOnlyBit) {
  SKIP_UNLESS_WINE();
  ScratchTree tree;
  tree.write("FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
  tree.write("EDITOR.ZIP", "");
  std::string path = tree.write("DESCRIPT.ION", kEarlier);
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  if (!setDosAttributes(path, std::string("0x21\0\x03\x00\x03\x00", 9)))
    GTEST_SKIP() << "this file system keeps no user extended attributes";

  RunResult result = run(tree.root(), {});

  EXPECT_EQ(0, result.status);
  EXPECT_EQ(inDirectory(tree.root(), kFinding), result.output);
  EXPECT_EQ("EDITOR.ZIP Small text editor\r\n", readBytes(path));
  EXPECT_EQ(2, dosAttributeBits(path)) << dosAttributes(path);
  EXPECT_EQ(0644, fileMode(path));
}
