// The program under drive tables of its own: a Wine prefix whose dosdevices
// folder maps letters to scratch directories.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "convert_e2e_support.h"
#include "e2e_harness.h"

namespace {

const char kClosing[] = "\n\nDone! Good luck, and win awards!\n";

// What a run prints when the current directory can't be an area.
std::string noDriveOutput() {
  return bannerText() +
         consoleText("\nThe current directory lies on no drive, or its path is too long." +
              std::string(kClosing));
}

// A prefix in `tree` whose drives are `drives`: ("c:", "target in tree").
std::string makePrefix(ScratchTree& tree,
                       const std::vector<std::pair<std::string, std::string>>& drives) {
  std::string devices = tree.makeDirectory("prefix/dosdevices");
  for (const auto& [entry, target] : drives) {
    tree.makeDirectory(target);
    EXPECT_EQ(0, symlink(tree.path(target).c_str(), (devices + "/" + entry).c_str()));
  }
  return "WINEPREFIX=" + tree.path("prefix");
}

// An area in `relative` with one listed file.
void writeArea(ScratchTree& tree, const std::string& relative) {
  tree.write(relative + "/FILES.BBS", "EDITOR.ZIP Editor\r\n");
  tree.write(relative + "/EDITOR.ZIP", "");
}

TEST(DrivesEndToEnd, RootOfADriveHasOneBackslash) {
  ScratchTree tree;
  std::string prefix = makePrefix(tree, {{"c:", "drive_c"}});
  writeArea(tree, "drive_c");

  RunResult run = runProgram(tree.path("drive_c"), {}, {prefix});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(bannerText() + consoleText("\nProcessing C:\\files.bbs" + std::string(findingLine()) + kClosing),
            run.output);
  EXPECT_EQ("EDITOR.ZIP Editor\r\n", readBytes(tree.path("drive_c/descript.ion")));
  EXPECT_EQ(2, dosAttributeBits(tree.path("drive_c/descript.ion")));
}

TEST(DrivesEndToEnd, DeepestDriveRootAndLowestLetterName) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> drives;
    const char* shown;
  } cases[] = {
      {{{"c:", "bbs"}, {"e:", "bbs/areas"}}, "E:\\files"},
      {{{"e:", "bbs/areas"}, {"d:", "bbs/areas"}, {"c:", "bbs"}}, "D:\\files"},
      {{{"c:", "bbs"}}, "C:\\areas\\files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ScratchTree tree;
    std::string prefix = makePrefix(tree, c.drives);
    writeArea(tree, "bbs/areas/files");

    RunResult run = runProgram(tree.path("bbs/areas/files"), {}, {prefix});

    EXPECT_EQ(runOutputFor(c.shown, findingLine()), run.output);
    EXPECT_EQ("EDITOR.ZIP Editor\r\n", readBytes(tree.path("bbs/areas/files/descript.ion")));
  }
}

TEST(DrivesEndToEnd, PrefixWithoutDosdevicesLeavesZAsRoot) {
  ScratchTree tree;
  tree.makeDirectory("prefix");
  writeArea(tree, "area");

  RunResult run = runProgram(tree.path("area"), {}, {"WINEPREFIX=" + tree.path("prefix")});

  EXPECT_EQ(runOutputIn(tree.path("area"), findingLine()), run.output);
  EXPECT_EQ("EDITOR.ZIP Editor\r\n", readBytes(tree.path("area/descript.ion")));
}

TEST(DrivesEndToEnd, DirectoryOnNoDriveConvertsNothing) {
  ScratchTree tree;
  std::string prefix = makePrefix(tree, {{"c:", "drive_c"}});
  writeArea(tree, "elsewhere");

  RunResult run = runProgram(tree.path("elsewhere"), {}, {prefix});

  EXPECT_EQ(2, run.status);
  EXPECT_EQ(noDriveOutput(),
            run.output);
  EXPECT_EQ((std::vector<std::string>{"EDITOR.ZIP", "FILES.BBS"}),
            listDirectory(tree.path("elsewhere")));
}

// DESCRIPT.ION's path, the longest that an area needs, must fit in 79
// characters: a current directory of 66 is converted; one of 67 or more is
// refused before its list is read, its old DESCRIPT.ION left as it was.
TEST(DrivesEndToEnd, CurrentDirectoryMustLeaveRoomForDescriptIon) {
  for (size_t length : {66u, 67u, 69u, 70u}) {
    SCOPED_TRACE(length);
    ScratchTree tree;
    std::string prefix = makePrefix(tree, {{"c:", "drive_c"}});
    std::string name(length - 3, 'n');  // after "C:\"
    writeArea(tree, "drive_c/" + name);
    std::string old = tree.write("drive_c/" + name + "/descript.ion", "OLD.ZIP Kept\r\n");

    RunResult run = runProgram(tree.path("drive_c/" + name), {}, {prefix});

    std::string shown = "C:\\" + name;
    ASSERT_EQ(length, shown.size());
    if (length == 66) {
      EXPECT_EQ(0, run.status);
      EXPECT_EQ(runOutputFor(shown, findingLine()), run.output);
      EXPECT_EQ("EDITOR.ZIP Editor\r\n", readBytes(old));
      continue;
    }
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(bannerText() + consoleText("\nThe current directory's path is longer than 66 "
                                         "characters: " + shown + kClosing),
              run.output);
    EXPECT_EQ("OLD.ZIP Kept\r\n", readBytes(old));
    EXPECT_EQ(-1, dosAttributeBits(old));
    EXPECT_EQ((std::vector<std::string>{"EDITOR.ZIP", "FILES.BBS", "descript.ion"}),
              listDirectory(tree.path("drive_c/" + name)));
  }
}

// 80 characters and more can't even be read as a DOS directory.
TEST(DrivesEndToEnd, DirectoryTextOfEightyConvertsNothing) {
  ScratchTree tree;
  std::string prefix = makePrefix(tree, {{"c:", "drive_c"}});
  std::string deeper = std::string(67, 'n') + "/" + std::string(20, 'm');
  writeArea(tree, "drive_c/" + deeper);
  RunResult run = runProgram(tree.path("drive_c/" + deeper), {}, {prefix});
  EXPECT_EQ(noDriveOutput(), run.output);
  EXPECT_EQ((std::vector<std::string>{"EDITOR.ZIP", "FILES.BBS"}),
            listDirectory(tree.path("drive_c/" + deeper)));
}

}  // namespace
