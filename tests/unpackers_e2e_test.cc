// /a /z through the built program on Linux: archives that no built-in
// reader reads, described by the unpackers that a COMPRESS.CFG names (the
// tests' own, and Debian's unzip, arj and nomarch), and what the run
// leaves: DESCRIPT.ION's bytes, its output and status, and no temporary
// folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command_output.h"
#include "convert_e2e_support.h"
#include "e2e_harness.h"

namespace {

const std::string kUnpackerDirectory = BLURBIT_TEST_UNPACKER_DIR;
const char kDiz[] = "Upload made for the tests\r\n";
// How every run that gets past its switches ends, a refused COMPRESS.CFG's
// included.
const std::string kClosing = "\n\nDone! Good luck, and win awards!\n";

bool haveProgram(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

#define NEED_PROGRAM(name)                                                              \
  do {                                                                                  \
    if (!haveProgram(name)) {                                                           \
      if (getenv("CI") && std::string(getenv("CI")) == "true")                          \
        FAIL() << name << " is missing (CI=true: tools/install-deps installs it)";      \
      GTEST_SKIP() << name << " is not installed (tools/packages.d/unpackers.txt)";     \
    }                                                                                   \
  } while (0)

// Runs `command` (a shell line of the test's own) in `directory`.
void shell(const std::string& directory, const std::string& command) {
  std::string line = "cd '" + directory + "' && " + command + " >/dev/null 2>&1";
  ASSERT_EQ(0, system(line.c_str())) << command;
}

// A tree for one run: the area, a folder for the unpackers' temporary
// folders ($TMPDIR on Linux; %TEMP% under Wine, through a prefix of the
// tree's own), and COMPRESS.CFG.  Root's run hands the unpackers to
// another user, who must be able to reach the archives.
struct UnpackTree {
  ScratchTree tree;
  std::string area;
  std::string temporary;
  std::string config;
  std::vector<std::string> environment;

  explicit UnpackTree(const std::string& configText) {
    if (geteuid() == 0)
      chmod(tree.root().c_str(), 0755);
    area = tree.makeDirectory("area");
    temporary = tree.makeDirectory("tmp");
    chmod(temporary.c_str(), 01777);
    config = tree.write("COMPRESS.CFG", configText);
    tree.write("area/FILES.BBS", "README.TXT  Read me first\r\n");
    tree.write("area/README.TXT", "read me\r\n");
    environment = {"PATH=" + kUnpackerDirectory + ":/usr/bin:/bin"};
    if (!runsUnderRunner()) {
      environment.push_back("TMPDIR=" + temporary);
      return;
    }
    std::string prefix = winePrefixWithTemporary(tree.path("prefix"), temporary);
    if (prefix.empty())
      ADD_FAILURE() << "no whole Wine prefix (BLURBIT_WINEPREFIX) to make one with its own "
                       "%TEMP% from: the unpackers' folders could not be seen";
    else
      environment.push_back(prefix);
  }

  std::vector<std::string> arguments(const std::vector<std::string>& extra) const {
    std::vector<std::string> words = {"/a", "/z" + config};
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
  }

  RunResult run(const std::vector<std::string>& extra = {"/v"}) const {
    return runProgram(area, arguments(extra), environment);
  }
};

// An ARJ archive at `path` holding FILE_ID.DIZ (`diz`) and a text file,
// made by Debian's arj: stored (-m0, which the tests' unpacker reads) or
// packed.
void makeArj(const std::string& path, const std::string& diz, bool stored) {
  ScratchTree work;
  work.write("FILE_ID.DIZ", diz);
  work.write("README.TXT", "read me\r\n");
  shell(work.root(), std::string("arj a -y ") + (stored ? "-m0" : "-m1") +
                         " U.ARJ FILE_ID.DIZ README.TXT");
  ASSERT_EQ(0, rename(work.path("U.ARJ").c_str(), path.c_str())) << path;
}

// The unpackers' folders left in the tree's $TMPDIR (%TEMP%).
std::vector<std::string> foldersLeft(const UnpackTree& t) {
  std::vector<std::string> left;
  for (const std::string& name : listDirectory(t.temporary))
    if (name.compare(0, 15, "blurbit-unpack-") == 0)
      left.push_back(name);
  return left;
}

std::string areaOutput(const UnpackTree& t, const std::string& said) {
  return runOutputIn(t.area, std::string(findingLine()) + said);
}

// The tests' unpacker for blurbit.exe, beside it, by its full DOS path.
std::string windowsUnpacker() {
  std::string program = programPath();
  std::string folder = program.substr(0, program.rfind('/') + 1);
  for (const std::string& candidate :
       {folder + "blurbit_test_unpacker.exe", folder + "tests/blurbit_test_unpacker.exe"})
    if (fileExists(candidate))
      return dosPathOf(candidate);
  return "blurbit_test_unpacker.exe";
}

// The tests' unpacker, told `how`: found on PATH on Linux, by its path on
// Windows.
std::string configFor(const std::string& how) {
  return "Archiver ARJ\n"
         "  Ident 0,60ea\n"
         "UNIX Extract blurbit_test_unpacker " + how + " %a %f\n"
         "NT   Extract " + windowsUnpacker() + " " + how + " %a %f\n"
         "End Archiver\n";
}

// What the tests' unpacker is told to do, and what the run makes of it.
TEST(UnpackersEndToEnd, WhatTheUnpackerDoesDecidesTheDescription) {
  NEED_PROGRAM("arj");
  const std::string kListed = "README.TXT Read me first\r\n";
  const std::string kDescribed = kListed + "UPLOAD.ARJ Upload made for the tests\r\n";
  const std::string kTwoWritten =
      "\n2 descriptions written to %d\\descript.ion, of them 1 from archives";
  const std::string kOneWritten = "\n1 description written to %d\\descript.ion";
  const std::string kGaveThree =
      kOneWritten + "\n1 archive could not be read: UPLOAD.ARJ (its unpacker gave status 3)";
  struct Case {
    const char* how;
    std::string descriptIon;
    std::string said;  // after "Finding/writing descriptions..."
    bool linuxOnly = false;
  } cases[] = {
      {"x", kDescribed, kTwoWritten},
      {"status1", kDescribed, kTwoWritten},  // a warning, and the member is there
      {"print", kDescribed, kTwoWritten},
      {"sub", kDescribed, kTwoWritten},      // an unpacker that keeps folders
      {"quiet3", kListed, kGaveThree},
      {"password", kListed, kGaveThree},     // no terminal, no input: it fails at once
      {"quiet0", kListed, kOneWritten},      // read without complaint: no description in it
      {"deep", kListed, kOneWritten},        // not looked for two folders down
      {"link", kListed, kOneWritten, true},  // a link is never followed
      {"fifo", kListed, kOneWritten, true},  // nor a pipe opened to wait on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (c.linuxOnly && runsUnderRunner())
      continue;
    UnpackTree t(configFor(c.how));
    makeArj(t.area + "/UPLOAD.ARJ", kDiz, true);
    RunResult result = t.run();
    EXPECT_EQ(0, result.status);
    std::string said = c.said;
    said.replace(said.find("%d"), 2, dosPathOf(t.area));
    EXPECT_EQ(areaOutput(t, said), result.output);
    EXPECT_EQ(c.descriptIon, readBytes(t.area + "/descript.ion"));
    EXPECT_EQ(std::vector<std::string>{}, foldersLeft(t));
  }
}

// The unpacker gets no shell: each word stays one argument (on Windows
// quoted so that the C runtime reads it back whole), the archive's full
// path whatever its name, in a folder of its own under $TMPDIR (%TEMP%).
TEST(UnpackersEndToEnd, ArgumentsAreWholeWordsAndTheArchiveAFullPath) {
  NEED_PROGRAM("arj");
  const char* names[] = {"-RF.ARJ", "A;B.ARJ", "IT'S.ARJ", "$(ID).ARJ", "%A.ARJ", "TWO W.ARJ"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    UnpackTree t(configFor("where"));
    makeArj(t.area + "/" + name, kDiz, true);
    RunResult result = t.run({});
    EXPECT_EQ(0, result.status);
    std::string written = readBytes(t.area + "/descript.ion");
    std::string archive = runsUnderRunner() ? dosPathOf(t.area) + "\\" + name : t.area + "/" + name;
    std::string expected = " [where] [" + archive + "] [FILE_ID.DIZ]";
    EXPECT_NE(std::string::npos, written.find(expected)) << written;
    std::string folder = runsUnderRunner() ? dosPathOf(t.temporary) + "\\blurbit-unpack-"
                                           : t.temporary + "/blurbit-unpack-";
    EXPECT_NE(std::string::npos, written.find(folder)) << written;
    EXPECT_EQ(std::vector<std::string>{}, foldersLeft(t));
  }
}

// Root's run never runs an unpacker as root: as the archive's owner, or
// nobody for root's own uploads.
TEST(UnpackersEndToEnd, RootsRunHandsTheUnpackerToTheArchivesOwner) {
  NEED_PROGRAM("arj");
  SKIP_UNDER_RUNNER("what only the Linux host does with its unpackers");
  if (geteuid() != 0)
    GTEST_SKIP() << "only root's run changes the unpacker's user";
  struct Case {
    uid_t owner;
    const char* uid;
  } cases[] = {{0, "65534"}, {4321, "4321"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    UnpackTree t(configFor("uid"));
    makeArj(t.area + "/UPLOAD.ARJ", kDiz, true);
    ASSERT_EQ(0, chown((t.area + "/UPLOAD.ARJ").c_str(), c.owner, c.owner));
    EXPECT_EQ(0, t.run({}).status);
    EXPECT_EQ(std::string("README.TXT Read me first\r\nUPLOAD.ARJ ") + c.uid + "\r\n",
              readBytes(t.area + "/descript.ion"));
  }
}

// Root's run takes programs to run only from files that no one but root
// may change: else it ends before any area, with status 2.
TEST(UnpackersEndToEnd, RootsRunRefusesFilesOthersMayChange) {
  SKIP_UNDER_RUNNER("what only the Linux host does with its unpackers");
  if (geteuid() != 0)
    GTEST_SKIP() << "only root's run checks who may change the files";
  {
    UnpackTree t(configFor("x"));
    chmod(t.config.c_str(), 0664);
    RunResult result = t.run({});
    EXPECT_EQ(2, result.status);
    EXPECT_EQ(bannerText() + consoleText("\n" + t.config +
                                         " or a folder above it may be changed by another user "
                                         "than root." + kClosing),
              result.output);
    EXPECT_FALSE(fileExists(t.area + "/descript.ion"));
  }
  {
    UnpackTree t("Archiver ARJ\nIdent 0,60ea\nExtract " + std::string("%bin/unpack") +
                 " x %a %f\nEnd Archiver\n");
    std::string bin = t.tree.makeDirectory("bin");
    chmod(bin.c_str(), 0777);
    shell(bin, "cp '" + kUnpackerDirectory + "/blurbit_test_unpacker' unpack");
    std::string text = readBytes(t.config);
    text.replace(text.find("%bin"), 4, bin);
    t.tree.write("COMPRESS.CFG", text);
    RunResult result = t.run({});
    EXPECT_EQ(2, result.status);
    EXPECT_EQ(bannerText() + consoleText("\n" + bin + "/unpack, the unpacker of ARJ, or a folder "
                                         "above it, may be changed by another user than root."
                                         "\nNo unpacker of " + t.config + " is run." +
                                         kClosing),
              result.output);
  }
}

// A program that is nowhere on PATH is said once, however many entries
// name it; one in the current directory is never run.
TEST(UnpackersEndToEnd, AMissingUnpackerIsSaidOnce) {
  NEED_PROGRAM("arj");
  UnpackTree t(
      "Archiver ARJ\nIdent 0,60ea\nExtract planted x %a %f\nEnd Archiver\n"
      "Archiver ARJ2\nIdent 0,60ea\nExtract planted e %a %f\nEnd Archiver\n");
  shell(t.area, "cp '" + kUnpackerDirectory + "/blurbit_test_unpacker' planted");
  makeArj(t.area + "/UPLOAD.ARJ", kDiz, true);
  RunResult result = t.run();
  EXPECT_EQ(0, result.status);
  std::string said = result.output;
  EXPECT_NE(std::string::npos,
            said.find(consoleText("\nplanted, the unpacker of ARJ, is not on PATH: its archives "
                                  "stay unread.\nProcessing")));
  EXPECT_EQ(said.find("planted,"), said.rfind("planted,"));
  EXPECT_NE(std::string::npos, said.find("UPLOAD.ARJ (no reader for ARJ)"));
  EXPECT_EQ("README.TXT Read me first\r\n", readBytes(t.area + "/descript.ion"));
}

// An Extract that names no archive would fail on every one: it is said
// once, and the run goes on without it.
TEST(UnpackersEndToEnd, AnExtractWithoutTheArchiveIsNotRun) {
  NEED_PROGRAM("arj");
  UnpackTree t("Archiver ARJ\nIdent 0,60ea\nExtract arj e UPLOAD.ARJ %f\nEnd Archiver\n");
  makeArj(t.area + "/UPLOAD.ARJ", kDiz, true);
  RunResult result = t.run({});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(0u, result.output.find(bannerText() + consoleText(
                    "\nThe Extract of ARJ names no archive (%a) or has too many words: it is "
                    "not run.\nProcessing")));
  EXPECT_EQ("README.TXT Read me first\r\n", readBytes(t.area + "/descript.ion"));
}

// A COMPRESS.CFG that can't be used ends the run before any area.
TEST(UnpackersEndToEnd, AnUnusableFileEndsTheRunBeforeAnyArea) {
  // The system whose lines count: blurbit.exe takes NT's.
  const std::string system = runsUnderRunner() ? "NT" : "UNIX";
  const std::string noArchiver = " has no archiver with Ident and Extract for " + system + ".";
  struct Case {
    const char* why;
    const char* text;  // nullptr: no file; "/": a folder of that name
    std::string said;  // after the path
  } cases[] = {
      {"missing", nullptr, "!"},
      {"a folder", "/", "!"},
      {"empty", "", noArchiver},
      {"only DOS lines",
       "DOS Archiver ZIP\nDOS Ident 0,504b0304\nDOS Extract pkunzip %a %f\nDOS End Archiver\n",
       noArchiver},
      {"no Ident", "Archiver ARJ\nExtract arj e %a\nEnd Archiver\n", noArchiver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    UnpackTree t(c.text ? c.text : "");
    bool unreadable = !c.text || std::string(c.text) == "/";
    if (unreadable)
      remove(t.config.c_str());
    if (c.text && unreadable)
      t.tree.makeDirectory("COMPRESS.CFG");
    RunResult result = t.run({});
    EXPECT_EQ(2, result.status);
    const std::string& path = t.config;
    EXPECT_EQ(bannerText() + consoleText((unreadable ? "\nCan't read " : "\n") + path + c.said +
                                         kClosing),
              result.output);
    EXPECT_FALSE(fileExists(t.area + "/descript.ion"));
  }
}

// Without /z nothing is run; /z without /a is a usage error.
TEST(UnpackersEndToEnd, NothingRunsWithoutZAndZNeedsA) {
  NEED_PROGRAM("arj");
  UnpackTree t(configFor("x"));
  makeArj(t.area + "/UPLOAD.ARJ", kDiz, true);
  RunResult plain = runProgram(t.area, {"/a"}, {"PATH=" + kUnpackerDirectory + ":/usr/bin:/bin"});
  EXPECT_EQ(0, plain.status);
  EXPECT_EQ("README.TXT Read me first\r\n", readBytes(t.area + "/descript.ion"));
  RunResult alone = runProgram(t.area, {"/z" + t.config});
  EXPECT_EQ(1, alone.status);
  EXPECT_EQ(0u, alone.output.find(bannerText() + consoleText("\n/z needs /a!\nBLURBIT reads")));
}

// Debian's own unpackers, as Maximus NG's COMPRESS.CFG names them for
// UNIX: archives that arj packs, read by arj.
TEST(UnpackersEndToEnd, DebiansArjReadsPackedArchives) {
  NEED_PROGRAM("arj");
  SKIP_UNDER_RUNNER("what only the Linux host does with its unpackers");
  struct Case {
    const char* member;  // as the archive spells it
  } cases[] = {{"FILE_ID.DIZ"}, {"file_id.diz"}, {"File_id.diz"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    UnpackTree t(
        "Archiver ARJ\n"
        "        Ident           0,60ea\n"
        "DOS     Extract         arj e -n %a %f\n"
        "UNIX    Extract         arj e -y %a\n"
        "End Archiver\n");
    ScratchTree work;
    work.write(c.member, "Packed by arj\r\nsecond line\r\n");
    shell(work.root(), std::string("arj a -y -m1 '") + t.area + "/PACKED.ARJ' " + c.member);
    RunResult result = t.run({});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("README.TXT Read me first\r\nPACKED.ARJ Packed by arj second line\r\n",
              readBytes(t.area + "/descript.ion"));
    EXPECT_EQ(std::vector<std::string>{}, foldersLeft(t));
  }
}

}  // namespace

namespace {

// The process id that the tests' unpacker, told to hang, wrote into the
// member in its temporary folder under `temporary`; 0 until it has.
pid_t hangingUnpacker(const std::string& temporary) {
  for (const std::string& folder : listDirectory(temporary)) {
    std::string said = readBytes(temporary + "/" + folder + "/FILE_ID.DIZ");
    if (said.size() > 2 && said.back() == '\n')
      return static_cast<pid_t>(atol(said.c_str()));
  }
  return 0;
}

// A run stopped while its unpacker runs takes the unpacker and its
// temporary folder along.
TEST(UnpackersEndToEnd, AStoppedRunLeavesNoUnpackerAndNoFolder) {
  NEED_PROGRAM("arj");
  SKIP_UNDER_RUNNER("what only the Linux host does with its unpackers");
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    UnpackTree t(configFor("hang"));
    makeArj(t.area + "/UPLOAD.ARJ", kDiz, true);
    pid_t unpacker = 0;
    RunOptions options;
    options.environment = {"PATH=" + kUnpackerDirectory + ":/usr/bin:/bin",
                           "TMPDIR=" + t.temporary};
    options.whileRunning = [&](pid_t program) {
      for (int wait = 0; wait < 2000 && !(unpacker = hangingUnpacker(t.temporary)); ++wait)
        usleep(10000);
      kill(program, signal);
    };
    RunResult result = runProgramWith(t.area, {"/a", "/z" + t.config}, options);
    ASSERT_NE(0, unpacker) << "the unpacker never started";
    EXPECT_EQ(signal, result.signal);
    EXPECT_EQ(-1, kill(unpacker, 0)) << "the unpacker still runs";
    EXPECT_EQ(std::vector<std::string>{}, foldersLeft(t));
    EXPECT_FALSE(fileExists(t.area + "/descript.ion"));
  }
}

// The processes other than this one whose command line holds `text`.
std::vector<std::string> processesNaming(const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& name : listDirectory("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos ||
        atol(name.c_str()) == static_cast<long>(getpid()))
      continue;
    std::string line = readBytes("/proc/" + name + "/cmdline");
    for (char& c : line)
      c = c == '\0' ? ' ' : c;
    if (line.find(text) != std::string::npos)
      found.push_back(name + ": " + line);
  }
  return found;
}

// True once the process `program` has ended (it waits to be reaped).
bool hasEnded(pid_t program) {
  std::string stat = readBytes("/proc/" + std::to_string(program) + "/stat");
  size_t state = stat.rfind(") ");
  return state == std::string::npos || stat[state + 2] == 'Z' || stat[state + 2] == 'X';
}

// Until the program has ended, at most `seconds`; then the processes
// still running whose command line names `archive`: its unpackers.
std::vector<std::string> unpackersOutliving(pid_t program, const std::string& archive,
                                            int seconds) {
  for (int wait = 0; wait < seconds * 100 && !hasEnded(program); ++wait)
    usleep(10000);
  return processesNaming(archive);
}

// An ARC archive, as far as its first header: the tests' unpacker, told to
// hang, reads nothing of it.
const char kArcHeader[] = "\x1a\x02HUNG.TXT\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";

// COMPRESS.CFG for an unpacker that hangs on ARC archives and reads ARJ.
std::string hangingOnArc() {
  return "Archiver ARC\n"
         "  Ident 0,1a\n"
         "UNIX Extract blurbit_test_unpacker hang %a %f\n"
         "NT   Extract " + windowsUnpacker() + " hang %a %f\n"
         "End Archiver\n" + configFor("x");
}

// Windows: an unpacker that hangs is killed with its job after its 60
// seconds; its archive is unreadable, the next archive is read, and its
// folder under %TEMP% is gone.  (Linux's limit is asked of its host
// directly, with a shorter time, in unpackers_posix_test.cc; this is the
// one test that waits the whole minute.)
TEST(UnpackersEndToEnd, WindowsKillsAHungUnpackerAfterAMinuteAndGoesOn) {
  NEED_PROGRAM("arj");
  if (!runsUnderRunner())
    GTEST_SKIP() << "for blurbit.exe under Wine: the Linux build's limit is "
                    "PosixUnpackers.AnUnpackerPastItsTimeIsKilledAndItsFolderEmptied";
  UnpackTree t(hangingOnArc());
  t.tree.write("area/HUNG.ARC", std::string(kArcHeader, sizeof kArcHeader - 1));
  makeArj(t.area + "/LATER.ARJ", kDiz, true);
  std::vector<std::string> outliving;
  RunOptions options;
  options.environment = t.environment;
  options.timeoutSeconds = 150;
  options.whileRunning = [&](pid_t program) {
    outliving = unpackersOutliving(program, dosPathOf(t.area) + "\\HUNG.ARC", 140);
  };
  RunResult result = runProgramWith(t.area, t.arguments({"/v"}), options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(0, result.status);
  std::string said = "\n2 descriptions written to %d\\descript.ion, of them 1 from archives"
                     "\n1 archive could not be read: HUNG.ARC (its unpacker ran too long)";
  said.replace(said.find("%d"), 2, dosPathOf(t.area));
  EXPECT_EQ(areaOutput(t, said), result.output);
  EXPECT_EQ("README.TXT Read me first\r\nLATER.ARJ Upload made for the tests\r\n",
            readBytes(t.area + "/descript.ion"));
  EXPECT_EQ(std::vector<std::string>{}, outliving);
  EXPECT_EQ(std::vector<std::string>{}, foldersLeft(t));
}

// Windows: the run stopped while its unpacker hangs.  Wine gives a SIGINT
// to blurbit.exe as the console's Ctrl-C: the run ends with status 3, its
// unpacker killed and its folder gone, nothing written to the area.  A
// kill (SIGTERM, which Wine gives no console event for, or SIGKILL) ends
// blurbit.exe as Windows's End task does: its folder may stay, but the job
// that the unpacker runs in goes with the process, and the unpacker too.
TEST(UnpackersEndToEnd, WindowsStopWhileTheUnpackerRunsTakesTheUnpackerAlong) {
  NEED_PROGRAM("arj");
  if (!runsUnderRunner())
    GTEST_SKIP() << "for blurbit.exe under Wine: the Linux build's is "
                    "UnpackersEndToEnd.AStoppedRunLeavesNoUnpackerAndNoFolder";
  struct Case {
    int signal;
    int status;       // -1: ended by the signal
    bool cleanedUp;   // its folder and temporary file removed
  } cases[] = {
      {SIGINT, 3, true},
      {SIGTERM, -1, false},
      {SIGHUP, -1, false},
      {SIGKILL, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    UnpackTree t(configFor("hang"));
    makeArj(t.area + "/UPLOAD.ARJ", kDiz, true);
    std::vector<std::string> before = listDirectory(t.area);
    pid_t unpacker = 0;
    std::vector<std::string> outliving;
    RunOptions options;
    options.environment = t.environment;
    options.whileRunning = [&](pid_t program) {
      for (int wait = 0; wait < 2000 && !(unpacker = hangingUnpacker(t.temporary)); ++wait)
        usleep(10000);
      kill(program, c.signal);
      outliving = unpackersOutliving(program, dosPathOf(t.area) + "\\UPLOAD.ARJ", 30);
    };
    RunResult result = runProgramWith(t.area, t.arguments({}), options);
    ASSERT_NE(0, unpacker) << "the unpacker never started";
    EXPECT_EQ(c.status, result.status);
    if (c.status < 0) {
      EXPECT_EQ(c.signal, result.signal);
    }
    EXPECT_EQ(std::vector<std::string>{}, outliving);
    // A kill leaves the half-written DESCRIPT.ION under its own name.
    std::vector<std::string> after;
    for (const std::string& name : listDirectory(t.area))
      if (c.cleanedUp || name.compare(0, 8, "~blurbit") != 0)
        after.push_back(name);
    EXPECT_EQ(before, after);
    if (c.cleanedUp) {
      EXPECT_EQ(bannerText() + consoleText("\nProcessing " + dosPathOf(t.area) + "\\files.bbs" +
                                           findingLine()),
                result.output);
      EXPECT_EQ(std::vector<std::string>{}, foldersLeft(t));
    }
  }
}

}  // namespace

namespace {

// ---- Real archives of old methods, through Debian's unpackers ---------------
//
// None of the method samples holds a FILE_ID.DIZ: one member of each is
// renamed FILE_ID.DIZ, its packed bytes (and CRC) left as they are.

unsigned get16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
unsigned long get32(const std::string& b, size_t at) {
  return get16(b, at) | static_cast<unsigned long>(get16(b, at + 2)) << 16;
}
void put16(std::string* b, size_t at, unsigned value) {
  (*b)[at] = static_cast<char>(value & 0xFF);
  (*b)[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
void put32(std::string* b, size_t at, unsigned long value) {
  put16(b, at, value & 0xFFFF);
  put16(b, at + 2, value >> 16 & 0xFFFF);
}

// The ZIP archive `zip` with its member `from` named `to`: the local
// headers and the central directory rewritten, every member's bytes kept.
std::string renameZipMember(const std::string& zip, const std::string& from,
                            const std::string& to) {
  std::string out;
  std::vector<std::pair<unsigned long, unsigned long>> moved;  // old and new offsets
  size_t at = 0;
  while (at + 30 <= zip.size() && get32(zip, at) == 0x04034b50) {
    unsigned nameLength = get16(zip, at + 26), extra = get16(zip, at + 28);
    std::string name = zip.substr(at + 30, nameLength);
    size_t end = at + 30 + nameLength + extra + get32(zip, at + 18);
    std::string header = zip.substr(at, 30);
    std::string named = name == from ? to : name;
    put16(&header, 26, static_cast<unsigned>(named.size()));
    moved.push_back({at, out.size()});
    out += header + named + zip.substr(at + 30 + nameLength, end - at - 30 - nameLength);
    at = end;
  }
  size_t directory = zip.rfind(std::string("PK\x05\x06", 4));
  std::string central;
  for (size_t c = get32(zip, directory + 16); c + 46 <= zip.size() && get32(zip, c) == 0x02014b50;) {
    unsigned nameLength = get16(zip, c + 28), extra = get16(zip, c + 30), comment = get16(zip, c + 32);
    std::string name = zip.substr(c + 46, nameLength);
    std::string header = zip.substr(c, 46);
    std::string named = name == from ? to : name;
    put16(&header, 28, static_cast<unsigned>(named.size()));
    for (const auto& m : moved)
      if (m.first == get32(zip, c + 42))
        put32(&header, 42, m.second);
    central += header + named + zip.substr(c + 46 + nameLength, extra + comment);
    c += 46 + nameLength + extra + comment;
  }
  std::string end = zip.substr(directory);
  put32(&end, 12, central.size());
  put32(&end, 16, out.size());
  return out + central + end;
}

// The ARC archive `arc` with its member `from` named `to`: a header's
// name is a field of 13 bytes, under no CRC.
std::string renameArcMember(std::string arc, const std::string& from, const std::string& to) {
  for (size_t at = 0; at + 29 <= arc.size() && arc[at] == 0x1A && arc[at + 1] != 0;) {
    std::string name = arc.substr(at + 2, 13);
    name = name.substr(0, name.find('\0'));
    if (name == from) {
      std::string field = to;
      field.resize(13, '\0');
      arc.replace(at + 2, 13, field);
    }
    bool old = arc[at + 1] == 1;  // the first method's header has no original size
    at += (old ? 25 : 29) + get32(arc, at + 15);
  }
  return arc;
}

// The line that the built-in reader makes of a stored FILE_ID.DIZ with
// these bytes, under the name `name`.
std::string builtInLine(const std::string& name, const std::string& diz) {
  ScratchTree tree;
  tree.write("FILE_ID.DIZ", diz);
  std::string command = "cd '" + tree.root() + "' && zip -q -0 '" + name + "' FILE_ID.DIZ";
  EXPECT_EQ(0, system(command.c_str()));
  remove(tree.path("FILE_ID.DIZ").c_str());
  EXPECT_EQ(0, runProgram(tree.root(), {"/a"}).status);
  return readBytes(tree.path("descript.ion"));
}

const char kDebianLayout[] =
    "; The way of Maximus NG's file: UNIX lines after the DOS ones, no %f.\n"
    "Archiver ARC\n"
    "        Ident           0,1a\n"
    "DOS     Extract         pkunpak /r %a %f\n"
    "UNIX\tExtract\t\tnomarch -U %a\n"
    "End Archiver\n"
    "Archiver ZIP\n"
    "        Ident           0,504b0304                      ; \"PK^c^d\"\n"
    "        Extract         pkunzip -n %a %f\n"
    "UNIX\tExtract\t\tunzip -o %a\n"
    "End Archiver\n";

TEST(UnpackersEndToEnd, OldMethodsOfRealArchivesThroughDebiansUnpackers) {
  NEED_PROGRAM("unzip");
  NEED_PROGRAM("nomarch");
  NEED_PROGRAM("zip");
  SKIP_UNDER_RUNNER("what only the Linux host does with its unpackers");
  const std::string samples = realDataDirectory() + "/diz/method-samples";
  NEED_REAL_DATA(samples, "zip/HWSHRINK.ZIP", "zip/HWREDUCE.ZIP", "zip/HWIMPODE.ZIP",
                 "arc/ARC601.ARC");
  struct Case {
    const char* sample;
    const char* name;       // in the area
    const char* extract;    // the member's bytes, from the original
  } cases[] = {
      {"zip/HWSHRINK.ZIP", "SHRUNK.ZIP", "unzip -p"},
      {"zip/HWREDUCE.ZIP", "REDUCED.ZIP", "unzip -p"},
      {"zip/HWIMPODE.ZIP", "IMPLODED.ZIP", "unzip -p"},
      {"arc/ARC601.ARC", "PACKED.ARC", "nomarch -p -U"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    UnpackTree t(kDebianLayout);
    t.tree.write("area/FILES.BBS", "");
    std::string original = readBytes(samples + "/" + c.sample);
    std::string renamed = std::string(c.name).find(".ARC") != std::string::npos
                              ? renameArcMember(original, "TESTDAT2.TXT", "FILE_ID.DIZ")
                              : renameZipMember(original, "TESTDAT2.TXT", "FILE_ID.DIZ");
    ASSERT_NE(original, renamed);
    t.tree.write(std::string("area/") + c.name, renamed);
    std::string diz = outputOf(std::string(c.extract) + " '" + samples + "/" + c.sample +
                               "' TESTDAT2.TXT");
    ASSERT_FALSE(diz.empty());
    RunResult result = t.run({});
    EXPECT_EQ(0, result.status);
    std::string line = readBytes(t.area + "/descript.ion");
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(builtInLine(c.name, diz), line);
    EXPECT_EQ(std::vector<std::string>{}, foldersLeft(t));
  }
}

}  // namespace

namespace {

// ---- LHA through Debian's lhasa ----------------------------------------------
//
// lhasa installs itself as `lha` too (Debian's alternative) and takes
// LHA's own command line: `lha x ARCHIVE NAME` extracts NAME, which it
// matches as it lists MS-DOS names, in lower case: the third name tried
// (file_id.diz) is the one that it finds.

const char kLhaLayout[] =
    "Archiver LHA\n"
    "        Ident           2,2d6c68                        ; \"-lh\"\n"
    "DOS     Extract         lha e %a %f\n"
    "UNIX    Extract         lha x %a\n"
    "End Archiver\n";

// The built-in reader reads LHA but not LHarc 1's -lh1-: an archive whose
// DIZ is packed so goes to lhasa with /z, and stays undescribed without.
// One that is stored (-lh0-) or packed by LHA 2 (-lh5-) the built-in
// reader describes either way, and lhasa is not run for it.
TEST(UnpackersEndToEnd, LhaArchivesTheBuiltInReaderCantReadGoToLhasa) {
  NEED_PROGRAM("lha");
  NEED_PROGRAM("zip");
  SKIP_UNDER_RUNNER("what only the Linux host does with its unpackers");
  const std::string fixtures = BLURBIT_ARCHIVE_FIXTURES;
  const std::string kLharc =
      "DOORWAY 2.1 - the door that keeps\r\nyour callers in the BBS, packed by\r\n"
      "LHarc 1.13 in 1990.  Freeware.\r\n";
  const std::string kLha2 =
      "DOORWAY 2.1 - the door that keeps\r\nyour callers in the BBS, packed by\r\n"
      "LHA 2.13 in 1991.  Freeware.\r\n";
  struct Case {
    const char* fixture;
    std::string diz;
    bool builtIn;  // described without /z too
  } cases[] = {
      {"unpacker-lh1-level0.lzh", kLharc, false},  // as LHarc 1.13 wrote it
      {"unpacker-lh1-level1.lzh", kLharc, false},
      {"unpacker-lh1-level2.lzh", kLharc, false},
      {"unpacker-level1.lzh", "Stored at the root\r\n", true},
      {"unpacker-lh5-level1.lzh", kLha2, true},  // as LHA 2.13 wrote it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string described = builtInLine("UPLOAD.LZH", c.diz);
    ASSERT_FALSE(described.empty());
    for (bool unpack : {false, true}) {
      SCOPED_TRACE(unpack ? "/a /z" : "/a");
      UnpackTree t(kLhaLayout);
      t.tree.write("area/FILES.BBS", "");
      t.tree.write("area/UPLOAD.LZH", readBytes(fixtures + "/" + c.fixture));
      RunResult result = unpack ? t.run({}) : runProgram(t.area, {"/a"});
      EXPECT_EQ(0, result.status);
      std::string expected = unpack || c.builtIn ? described : "";
      EXPECT_EQ(expected, fileExists(t.area + "/descript.ion") ? readBytes(t.area + "/descript.ion")
                                                               : "");
      EXPECT_EQ(std::vector<std::string>{}, foldersLeft(t));
    }
  }
}

}  // namespace
