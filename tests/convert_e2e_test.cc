// The program run on real directory trees.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert_e2e_support.h"
#include "e2e_harness.h"

namespace {

const char kTwoEntries[] = "EDITOR.ZIP  [03] Small text editor\r\nGAME.ARJ /t Space game\r\n";
const char kTwoWritten[] = "EDITOR.ZIP [03] Small text editor\r\nGAME.ARJ Space game\r\n";
const char kEarlier[] = "OLD.ZIP An earlier run\r\n";

struct stat statOf(const std::string& path) {
  struct stat st = {};
  lstat(path.c_str(), &st);
  return st;
}

// A tree with the two listed files beside FILES.BBS.
void writeTwoEntryArea(ScratchTree& tree, const std::string& listName = "FILES.BBS") {
  tree.write(listName, kTwoEntries);
  tree.write("EDITOR.ZIP", "");
  tree.write("GAME.ARJ", "");
}

std::vector<std::string> withTwoEntries(std::vector<std::string> names) {
  names.push_back("EDITOR.ZIP");
  names.push_back("GAME.ARJ");
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConvertEndToEnd, CurrentDirectoryBecomesHiddenDescriptIon) {
  ScratchTree tree;
  writeTwoEntryArea(tree);

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(bannerText() + consoleText("\nProcessing " + dosPathOf(tree.root()) +
                                "\\files.bbs\nFinding/writing descriptions...\n\n"
                                "Done! Good luck, and win awards!\n"),
            run.output);
  EXPECT_EQ(kTwoWritten, readBytes(tree.path("descript.ion")));
  EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
  EXPECT_EQ(newFileMode(), fileMode(tree.path("descript.ion")));
  EXPECT_EQ(withTwoEntries({"FILES.BBS", "descript.ion"}), listDirectory(tree.root()));
}

TEST(ConvertEndToEnd, EmptyListDeletesTheEarlierDescriptIon) {
  for (const char* list : {"", "\r\n", "MISSING.ZIP gone\r\n   indented\r\n", "\x1a" "A.ZIP a\r\n"}) {
    SCOPED_TRACE(list);
    ScratchTree tree;
    tree.write("FILES.BBS", list);
    tree.write("A.ZIP", "");
    tree.write("descript.ion", kEarlier);
    ASSERT_TRUE(setDosAttributes(tree.path("descript.ion"), "0x2"));

    RunResult run = runProgram(tree.root(), {});

    EXPECT_EQ(0, run.status);
    EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
    EXPECT_EQ((std::vector<std::string>{"A.ZIP", "FILES.BBS"}), listDirectory(tree.root()));
  }
}

TEST(ConvertEndToEnd, LastLineWithoutLineEndStaysWithoutOne) {
  ScratchTree tree;
  tree.write("FILES.BBS", "EDITOR.ZIP Editor\r\nGAME.ARJ Space game");
  tree.write("EDITOR.ZIP", "");
  tree.write("GAME.ARJ", "");

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
  EXPECT_EQ("EDITOR.ZIP Editor\r\nGAME.ARJ Space game", readBytes(tree.path("descript.ion")));
}

TEST(ConvertEndToEnd, ListTextIsReadTheDosWay) {
  struct Case {
    const char* list;
    const char* written;
    const char* why;
  } cases[] = {
      {"EDITOR.ZIP Editor\nGAME.ARJ Game\n", "EDITOR.ZIP Editor\r\nGAME.ARJ Game\r\n",
       "LF alone is a line end; CR LF is written"},
      {"EDITOR.ZIP Ed\ritor\r\r\nGAME.ARJ Game\r\n", "EDITOR.ZIP Editor\r\nGAME.ARJ Game\r\n",
       "every CR is dropped"},
      {"EDITOR.ZIP Editor\r\n\x1aGAME.ARJ Game\r\n", "EDITOR.ZIP Editor\r\n",
       "Ctrl-Z ends the list"},
      {"EDITOR.ZIP Edi\x1ator\r\nGAME.ARJ Game\r\n", "EDITOR.ZIP Edi",
       "Ctrl-Z inside a line ends the line and the list"},
      {"EDITOR.ZIP \xa8\xe1\xaf\xeb\xe2\xa0\xad\xa8\xa5 \x80\xff\r\n",
       "EDITOR.ZIP \xa8\xe1\xaf\xeb\xe2\xa0\xad\xa8\xa5 \x80\xff\r\n",
       "bytes above 127 are kept as they are"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScratchTree tree;
    tree.write("FILES.BBS", c.list);
    tree.write("EDITOR.ZIP", "");
    tree.write("GAME.ARJ", "");

    RunResult run = runProgram(tree.root(), {});

    EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
    EXPECT_EQ(c.written, readBytes(tree.path("descript.ion")));
  }
}

TEST(ConvertEndToEnd, EarlierDescriptIonIsRewrittenAndHidden) {
  // Hidden by an earlier run, or hidden, system and archive as another
  // program left it: emptied, rewritten, hidden, and the system bit kept.
  for (const char* attributes : {"0x2", "0x26"}) {
    SCOPED_TRACE(attributes);
    ScratchTree tree;
    writeTwoEntryArea(tree);
    tree.write("descript.ion", std::string(kEarlier) + kEarlier + kEarlier + kEarlier);
    ASSERT_TRUE(setDosAttributes(tree.path("descript.ion"), attributes));

    RunResult run = runProgram(tree.root(), {});

    EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
    EXPECT_EQ(kTwoWritten, readBytes(tree.path("descript.ion")));
    int system = std::string(attributes) == "0x26" ? 0x4 : 0;
    EXPECT_EQ(0x2 | system, dosAttributeBits(tree.path("descript.ion")));
    EXPECT_EQ(withTwoEntries({"FILES.BBS", "descript.ion"}), listDirectory(tree.root()));
  }
}

TEST(ConvertEndToEnd, ReadOnlyDescriptIonIsLeftAloneEvenForRoot) {
  // The tests run as root, who could write the file anyway: no write bit
  // is what makes it read-only, whoever runs the program.
  for (const char* diskName : {"descript.ion", "DESCRIPT.ION"}) {
    SCOPED_TRACE(diskName);
    ScratchTree tree;
    writeTwoEntryArea(tree);
    std::string old = tree.write(diskName, kEarlier);
    ASSERT_TRUE(setDosAttributes(old, "0x3"));
    chmod(old.c_str(), 0444);

    RunResult run = runProgram(tree.root(), {});

    EXPECT_EQ(2, run.status);
    EXPECT_EQ(runOutputIn(tree.root(),
                          "\nError opening " + dosPathOf(tree.root()) + "\\descript.ion!"),
              run.output);
    EXPECT_EQ(kEarlier, readBytes(old));
    EXPECT_EQ(0444, fileMode(old));
    EXPECT_EQ("0x3", dosAttributes(old));
    EXPECT_EQ(withTwoEntries({"FILES.BBS", diskName}), listDirectory(tree.root()));
  }
}

TEST(ConvertEndToEnd, NamesMatchRegardlessOfCase) {
  ScratchTree tree;
  tree.write("FILES.BBS", "386.doc 80386 manual\r\nReadMe.Txt Notes\r\nmissing.doc Gone\r\n");
  tree.write("386.DOC", "");
  tree.write("README.TXT", "");
  // An existing DESCRIPT.ION in upper case is the one replaced: on Linux
  // by descript.ion in lower case, on Windows under its own spelling.
  tree.write("DESCRIPT.ION", kEarlier);

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
  // Names are written as the list spells them.
  const std::string name = replacedSpelling("DESCRIPT.ION");
  EXPECT_EQ("386.doc 80386 manual\r\nReadMe.Txt Notes\r\n", readBytes(tree.path(name)));
  EXPECT_EQ(2, dosAttributeBits(tree.path(name)));
  std::vector<std::string> names = {"386.DOC", "FILES.BBS", "README.TXT"};
  names.insert(runsUnderRunner() ? names.begin() + 1 : names.end(), name);
  EXPECT_EQ(names, listDirectory(tree.root()));
}

TEST(ConvertEndToEnd, ListedDescriptIonExistsWhileItIsWritten) {
  // DESCRIPT.ION is there from the moment it is opened, as on MS-DOS: a
  // list that names it describes it on the first run as on every later one.
  ScratchTree tree;
  tree.write("FILES.BBS", "DESCRIPT.ION Descriptions of this area\r\nEDITOR.ZIP Editor\r\n");
  tree.write("EDITOR.ZIP", "");
  const char written[] = "DESCRIPT.ION Descriptions of this area\r\nEDITOR.ZIP Editor\r\n";

  for (const char* when : {"first run", "second run"}) {
    SCOPED_TRACE(when);
    RunResult run = runProgram(tree.root(), {});
    EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
    EXPECT_EQ(written, readBytes(tree.path("descript.ion")));
  }
}

TEST(ConvertEndToEnd, ExactSpellingFirstThenFirstInByteOrder) {
  SKIP_UNDER_RUNNER("Windows holds one file per name whatever its case; Wine picks among case twins itself");
  // Two lists and two description files that differ in case alone.
  ScratchTree tree;
  tree.write("files.bbs", "EDITOR.ZIP From files.bbs\r\n");
  tree.write("Files.Bbs", "EDITOR.ZIP From Files.Bbs\r\n");
  tree.write("Descript.Ion", kEarlier);
  tree.write("DESCRIPT.ION", kEarlier);
  tree.write("EDITOR.ZIP", "");

  RunResult run = runProgram(tree.root(), {});

  // files.bbs is spelt exactly; "DESCRIPT.ION" sorts before "Descript.Ion",
  // and is the one read and replaced, by descript.ion in lower case.
  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
  EXPECT_EQ("EDITOR.ZIP From files.bbs\r\n", readBytes(tree.path("descript.ion")));
  EXPECT_EQ(kEarlier, readBytes(tree.path("Descript.Ion")));
  EXPECT_EQ(-1, dosAttributeBits(tree.path("Descript.Ion")));
  EXPECT_FALSE(fileExists(tree.path("DESCRIPT.ION")));
}

// Runs the program under prlimit, so that no file it writes may grow past
// `bytes`: what a full disk does to it.
// The program runs directly: a runner (an emulator) would be limited too.
RunResult runWithFileSizeLimit(const std::string& directory, long bytes) {
  std::string runner = "prlimit --fsize=" + std::to_string(bytes);
  setenv("BLURBIT_RUNNER", runner.c_str(), 1);
  RunResult run = runProgram(directory, {});
  unsetenv("BLURBIT_RUNNER");
  return run;
}

#define SKIP_UNDER_A_RUNNER()                                              \
  if (!programRunner().empty())                                            \
  GTEST_SKIP() << "a file size limit would stop " << programRunner() << " too"

// A list whose DESCRIPT.ION needs far more than `limit` bytes.
void writeBigArea(ScratchTree& tree) {
  std::string list;
  for (int i = 0; i < 400; ++i)
    list += "EDITOR.ZIP  [03] A description long enough to fill a small disk quickly\r\n";
  tree.write("FILES.BBS", list);
  tree.write("EDITOR.ZIP", "");
}

TEST(ConvertEndToEnd, FullDiskLeavesTheEarlierDescriptIonAsItWas) {
  SKIP_UNDER_A_RUNNER();
  ScratchTree tree;
  writeBigArea(tree);
  std::string old = tree.write("descript.ion", kEarlier);
  ASSERT_TRUE(setDosAttributes(old, "0x2"));
  chmod(old.c_str(), 0640);

  RunResult run = runWithFileSizeLimit(tree.root(), 4096);

  EXPECT_EQ(2, run.status);
  EXPECT_EQ(runOutputIn(tree.root(), std::string(findingLine()) + "\nError writing " +
                                         dosPathOf(tree.root()) + "\\descript.ion!"),
            run.output);
  EXPECT_EQ(kEarlier, readBytes(old));
  EXPECT_EQ("0x2", dosAttributes(old));
  EXPECT_EQ(0640, fileMode(old));
  EXPECT_EQ((std::vector<std::string>{"EDITOR.ZIP", "FILES.BBS", "descript.ion"}),
            listDirectory(tree.root()));
}

TEST(ConvertEndToEnd, FullDiskWithNoEarlierDescriptIonLeavesNone) {
  SKIP_UNDER_A_RUNNER();
  ScratchTree tree;
  writeBigArea(tree);

  RunResult run = runWithFileSizeLimit(tree.root(), 100);

  EXPECT_EQ(2, run.status);
  EXPECT_EQ(runOutputIn(tree.root(), std::string(findingLine()) + "\nError writing " +
                                         dosPathOf(tree.root()) + "\\descript.ion!"),
            run.output);
  EXPECT_EQ((std::vector<std::string>{"EDITOR.ZIP", "FILES.BBS"}), listDirectory(tree.root()));
}

// A link is no file to leave in place, even where what it leads to holds
// the bytes that the run writes, hidden.
TEST(ConvertEndToEnd, SymlinkedDescriptIonIsReplacedNotItsTarget) {
  struct Case {
    const char* led;         // what the link leads to holds
    const char* attributes;  // and its user.DOSATTRIB, or none
    int bits;
  };
  for (const Case& c : {Case{kEarlier, nullptr, -1}, Case{kTwoWritten, "0x2", 2}}) {
    SCOPED_TRACE(c.led);
    const std::string led = c.led;
    ScratchTree tree;
    writeTwoEntryArea(tree);
    std::string target = tree.write("elsewhere/kept.txt", led);
    if (c.attributes) {
      ASSERT_TRUE(setDosAttributes(target, c.attributes));
    }
    ASSERT_EQ(0, symlink(target.c_str(), tree.path("descript.ion").c_str()));

    RunResult run = runProgram(tree.root(), {});

    EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
    struct stat st;
    ASSERT_EQ(0, lstat(tree.path("descript.ion").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(kTwoWritten, readBytes(tree.path("descript.ion")));
    EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
    EXPECT_EQ(led, readBytes(target));
    EXPECT_EQ(c.bits, dosAttributeBits(target));
  }
}

TEST(ConvertEndToEnd, ReplacementKeepsOwnerAndPermissions) {
  SKIP_UNDER_RUNNER("owner and mode bits are the Linux host's; Windows has no such calls");
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file away takes root";
  ScratchTree tree;
  writeTwoEntryArea(tree);
  std::string old = tree.write("descript.ion", kEarlier);
  ASSERT_EQ(0, chown(old.c_str(), 1234, 4321));
  chmod(old.c_str(), 0660);

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
  EXPECT_EQ(kTwoWritten, readBytes(old));
  struct stat st = statOf(old);
  EXPECT_EQ(1234u, st.st_uid);
  EXPECT_EQ(4321u, st.st_gid);
  EXPECT_EQ(0660, fileMode(old));
  EXPECT_EQ(2, dosAttributeBits(old));
}

TEST(ConvertEndToEnd, HiddenOwnerWriteIsGivenBack) {
  SKIP_UNDER_RUNNER("mode bits are the Linux host's; Wine gives a new file the umask's");
  // Group may write, the owner may not: not read-only, so it is replaced,
  // and hidden alone gives the owner write permission.
  ScratchTree tree;
  writeTwoEntryArea(tree);
  std::string old = tree.write("descript.ion", kEarlier);
  chmod(old.c_str(), 0464);

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
  EXPECT_EQ(kTwoWritten, readBytes(old));
  EXPECT_EQ(0664, fileMode(old));
}

TEST(ConvertEndToEnd, UnopenableListLeavesTheDirectoryUntouched) {
  // No list yet is a new area (status 0); one that is there but is no
  // file to read is a failure (2).
  enum Kind { kNone, kDirectory, kFifo, kDevice };
  struct Case {
    const char* why;
    Kind list;
    int status;
  } cases[] = {{"no list", kNone, 0},
               {"the list is a directory", kDirectory, 2},
               {"the list is a FIFO that nobody writes", kFifo, 2},
               {"the list is a device", kDevice, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScratchTree tree;
    if (c.list == kDirectory)
      tree.makeDirectory("FILES.BBS");
    if (c.list == kFifo) {
      ASSERT_EQ(0, mkfifo(tree.path("FILES.BBS").c_str(), 0644));
    }
    if (c.list == kDevice) {
      ASSERT_EQ(0, symlink("/dev/zero", tree.path("FILES.BBS").c_str()));
    }
    std::string old = tree.write("descript.ion", kEarlier);
    ASSERT_TRUE(setDosAttributes(old, "0x2"));

    RunResult run = runProgram(tree.root(), {});

    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(runOutputIn(tree.root(),
                          "\nCan't find or open " + dosPathOf(tree.root()) + "\\files.bbs"),
              run.output);
    EXPECT_EQ(kEarlier, readBytes(old));
    EXPECT_EQ("0x2", dosAttributes(old));
    std::vector<std::string> left = {"descript.ion"};
    if (c.list != kNone)
      left.insert(left.begin(), "FILES.BBS");
    EXPECT_EQ(left, listDirectory(tree.root()));
  }
}

TEST(ConvertEndToEnd, DescriptIonThatIsADirectoryCannotBeOpened) {
  ScratchTree tree;
  writeTwoEntryArea(tree);
  tree.makeDirectory("DESCRIPT.ION");

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(runOutputIn(tree.root(),
                        "\nError opening " + dosPathOf(tree.root()) + "\\descript.ion!"),
            run.output);
  EXPECT_EQ(withTwoEntries({"DESCRIPT.ION", "FILES.BBS"}), listDirectory(tree.root()));
}

TEST(ConvertEndToEnd, HiddenAndSubdirectoryNamesPassTheExistenceTest) {
  ScratchTree tree;
  tree.write("FILES.BBS", "SECRET.ZIP Hidden one\r\nSUBDIR Directory\r\n");
  std::string secret = tree.write("SECRET.ZIP", "");
  ASSERT_TRUE(setDosAttributes(secret, "0x2"));
  chmod(secret.c_str(), 0);
  tree.makeDirectory("subdir");

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
  EXPECT_EQ("SECRET.ZIP Hidden one\r\nSUBDIR Directory\r\n", readBytes(tree.path("descript.ion")));
}

}  // namespace
