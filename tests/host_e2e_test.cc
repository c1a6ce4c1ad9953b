// What a run does to the DESCRIPT.ION that an area already has, on every
// system the program is built for: a hidden one (the last run's) is replaced,
// a read-only one is left alone, and a run that cannot write loses nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace {

const char kList[] = "EDITOR.ZIP  [03] Small text editor\r\nGAME.ARJ /t Space game\r\n";
const char kDescriptions[] = "EDITOR.ZIP [03] Small text editor\r\nGAME.ARJ Space game\r\n";
const char kOldDescriptions[] = "OLD.ZIP An older list\r\n";

// An area with two listed files that exist.
void writeArea(ScratchTree& tree) {
  tree.write("FILES.BBS", kList);
  tree.write("EDITOR.ZIP", "");
  tree.write("GAME.ARJ", "");
}

// The names that an area of writeArea() holds beside its DESCRIPT.ION.
std::vector<std::string> areaNamesWith(const std::string& leaf) {
  std::vector<std::string> names{"EDITOR.ZIP", "FILES.BBS", "GAME.ARJ", leaf};
  std::sort(names.begin(), names.end());
  return names;
}

std::string convertedText(const ScratchTree& tree) {
  return bannerText() + consoleText("\nProcessing " + dosPathOf(tree.root()) +
                             "\\files.bbs\nFinding/writing descriptions...\n\n"
                             "Done! Good luck, and win awards!\n");
}

std::string refusedText(const ScratchTree& tree) {
  return bannerText() + consoleText("\nProcessing " + dosPathOf(tree.root()) + "\\files.bbs\nError opening " +
                             dosPathOf(tree.root()) + "\\descript.ion!\n\n"
                             "Done! Good luck, and win awards!\n");
}

struct OldFile {
  const char* name;        // the case's name
  const char* leaf;        // its name on disk
  const char* attributes;  // user.DOSATTRIB, or "" for none
  int mode;
  bool replaced;           // the run writes a new one, else refuses
};

class OldDescriptIon : public testing::TestWithParam<OldFile> {};

// The DOS attributes that a replaced DESCRIPT.ION with `old` ends with, as
// dosAttributeBits() reads them: hidden, and the system bit it had.
int keptDosBits(const char* old) {
  bool system = *old && (strtol(old, nullptr, 0) & 0x4) != 0;
  return system ? 0x6 : 0x2;
}

TEST_P(OldDescriptIon, IsReplacedOrLeftAlone) {
  const OldFile& old = GetParam();
  ScratchTree tree;
  writeArea(tree);
  std::string oldPath = tree.write(old.leaf, kOldDescriptions);
  if (*old.attributes) {
    ASSERT_TRUE(setDosAttributes(oldPath, old.attributes));
  }
  ASSERT_EQ(0, chmod(oldPath.c_str(), static_cast<mode_t>(old.mode)));

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(old.replaced ? 0 : 2, run.status);
  // The file keeps its name on disk; nothing is left beside it.
  EXPECT_EQ(areaNamesWith(old.leaf), listDirectory(tree.root()));
  if (old.replaced) {
    EXPECT_EQ(convertedText(tree), run.output);
    EXPECT_EQ(kDescriptions, readBytes(oldPath));
    EXPECT_EQ(keptDosBits(old.attributes), dosAttributeBits(oldPath));
    EXPECT_EQ(old.mode, fileMode(oldPath));
  } else {
    EXPECT_EQ(refusedText(tree), run.output);
    EXPECT_EQ(kOldDescriptions, readBytes(oldPath));
    EXPECT_EQ(old.mode, fileMode(oldPath));
  }
}

INSTANTIATE_TEST_SUITE_P(
    HostEndToEnd, OldDescriptIon,
    testing::Values(OldFile{"Plain", "descript.ion", "", 0644, true},
                    OldFile{"Hidden", "descript.ion", "0x2", 0644, true},
                    OldFile{"HiddenSystemArchive", "descript.ion", "0x26", 0644, true},
                    OldFile{"HiddenUpperCase", "DESCRIPT.ION", "0x2", 0644, true},
                    OldFile{"ReadOnly", "descript.ion", "", 0444, false},
                    OldFile{"ReadOnlyHidden", "DESCRIPT.ION", "0x2", 0444, false}),
    [](const testing::TestParamInfo<OldFile>& info) { return std::string(info.param.name); });

// The second run over an area meets the hidden DESCRIPT.ION of the first.
TEST(HostEndToEnd, SecondRunReplacesTheHiddenResultOfTheFirst) {
  ScratchTree tree;
  writeArea(tree);
  ASSERT_EQ(convertedText(tree), runProgram(tree.root(), {}).output);
  ASSERT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
  tree.write("FILES.BBS", "GAME.ARJ Space game, second edition\r\n");

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(convertedText(tree), run.output);
  EXPECT_EQ("GAME.ARJ Space game, second edition\r\n", readBytes(tree.path("descript.ion")));
  EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
  EXPECT_EQ(areaNamesWith("descript.ion"), listDirectory(tree.root()));
}

// A hidden DESCRIPT.ION that comes out empty is deleted, hidden or not.
TEST(HostEndToEnd, EmptyResultDeletesTheHiddenOldOne) {
  ScratchTree tree;
  tree.write("FILES.BBS", "MISSING.ZIP Not in this area\r\n");
  std::string oldPath = tree.write("descript.ion", kOldDescriptions);
  ASSERT_TRUE(setDosAttributes(oldPath, "0x2"));

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(convertedText(tree), run.output);
  EXPECT_EQ(std::vector<std::string>{"FILES.BBS"}, listDirectory(tree.root()));
}

// Where no new file can be made beside the old one, the old one stays.
// Root creates files in any directory, so root runs the program as nobody.
TEST(HostEndToEnd, UnwritableDirectoryKeepsTheOldOne) {
  RunOptions options;
  if (geteuid() == 0) {
    // Wine runs only in a prefix of the user's own: tools/check.d/20-windows.sh
    // runs this test again as nobody, with a prefix of nobody's.
    SKIP_UNDER_RUNNER("root's Wine prefix is not nobody's");
    options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  ScratchTree tree;
  writeArea(tree);
  std::string oldPath = tree.write("descript.ion", kOldDescriptions);
  ASSERT_TRUE(setDosAttributes(oldPath, "0x2"));
  ASSERT_EQ(0, chmod(tree.root().c_str(), 0555));

  RunResult run = runProgramWith(tree.root(), {}, options);
  chmod(tree.root().c_str(), 0755);

  EXPECT_EQ(refusedText(tree), run.output);
  EXPECT_EQ(kOldDescriptions, readBytes(oldPath));
  EXPECT_EQ(2, dosAttributeBits(oldPath));
  EXPECT_EQ(areaNamesWith("descript.ion"), listDirectory(tree.root()));
}

// An area file that is a directory holds no records; an empty name names no
// file at all, and that is said as for any file that can't be opened.
TEST(HostEndToEnd, AreaFileThatIsNoFile) {
  ScratchTree tree;
  writeArea(tree);
  tree.makeDirectory("AREAS");
  std::string searching = bannerText() + consoleText("\nSearching ");
  std::string done = consoleText("\n\nDone! Good luck, and win awards!\n");

  RunResult directory = runProgram(tree.root(), {"/fAREAS"});
  RunResult empty = runProgram(tree.root(), {"/f"});

  EXPECT_EQ(searching + consoleText("AREAS for file areas...\nAREAS is not a Maximus area file.\n") +
                done,
            directory.output);
  EXPECT_EQ(searching + consoleText(" for file areas...\n\nCan't find or open ") + done,
            empty.output);
  EXPECT_EQ(2, directory.status);
  EXPECT_EQ(2, empty.status);
  EXPECT_EQ(areaNamesWith("AREAS"), listDirectory(tree.root()));
}

// A list typed on MS-DOS names its files in the OEM code page (437 in the
// C locale): on Windows, "\x8e" is the A with diaeresis of a name on disk.
TEST(HostEndToEnd, WindowsMatchesOemNames) {
  if (!runsUnderRunner())
    GTEST_SKIP() << "the Linux host matches the bytes of names as they are";
  ScratchTree tree;
  tree.write("FILES.BBS", "\x8ePFEL.ZIP Apples\r\nPLAIN.ZIP Plain\r\n");
  tree.write("\xc3\x84PFEL.ZIP", "");
  tree.write("PLAIN.ZIP", "");

  RunResult run = runProgram(tree.root(), {}, {"LC_ALL=C.UTF-8"});

  EXPECT_EQ(convertedText(tree), run.output);
  EXPECT_EQ("\x8ePFEL.ZIP Apples\r\nPLAIN.ZIP Plain\r\n", readBytes(tree.path("descript.ion")));
}

}  // namespace
