// /r as a keeper of an archive uses it: a tree of file areas converted in
// one run, each directory as a run inside it alone would convert it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert_e2e_support.h"
#include "e2e_harness.h"

namespace {

// A directory of the tree, and what is in it.
struct Folder {
  const char* path;  // below the tree's top; "" for the top itself
  const char* list;  // the list's name, or nullptr for a folder without one
  const char* bytes;
  std::vector<const char*> files;
};

// Lists at several depths, in upper, lower and mixed case; folders without
// one, one of them empty; names whose byte order is not their order
// regardless of case.
const std::vector<Folder> kFolders = {
    {"", "FILES.BBS", "TOP.ZIP  Top of the tree\r\nGONE.ZIP Not here\r\n", {"TOP.ZIP"}},
    {"ALPHA", nullptr, nullptr, {"LOOSE.ZIP"}},
    {"ALPHA/DEEP", "files.bbs", "DEEP.ARJ /t Two levels down\r\n", {"DEEP.ARJ"}},
    {"ALPHA/DEEP/LOWER", "FILES.BBS", "LOW.LZH [02] Three levels down\r\n", {"LOW.LZH"}},
    {"Beta", "Files.Bbs", "B.ZIP Mixed-case list\r\nb.txt  Lower-case name\r\n",
     {"B.ZIP", "b.txt"}},
    {"Beta/NOTHING", "FILES.BBS", "MISSING.ZIP No file of that name\r\n", {}},
    {"empty", nullptr, nullptr, {}},
    {"zeta", "FILES.BBS", "Z.ZIP Last of the top level\r\n", {"Z.ZIP"}},
};

void makeFolders(ScratchTree& tree, const std::vector<Folder>& folders) {
  for (const Folder& f : folders) {
    std::string below = f.path[0] ? std::string(f.path) + "/" : "";
    tree.makeDirectory(f.path[0] ? f.path : ".");
    if (f.list)
      tree.write(below + f.list, f.bytes);
    for (const char* name : f.files)
      tree.write(below + name, "data");
  }
}

// "Z:\tmp\x\ALPHA\DEEP" for "ALPHA/DEEP" under `top`.
std::string dosFolder(const std::string& top, const char* path) {
  std::string dos = dosPathOf(top);
  for (const char* p = path; *p; ++p) {
    if (p == path)
      dos += '\\';
    dos += *p == '/' ? '\\' : *p;
  }
  return dos;
}

// What /r writes for the folders with a list, in the order given.
std::string treeOutput(const std::string& top, const std::vector<const char*>& listed,
                       const std::string& between = "") {
  std::string text;
  for (size_t i = 0; i < listed.size(); ++i) {
    text += "\nProcessing " + dosFolder(top, listed[i]) + "\\files.bbs";
    if (i == 0)
      text += findingLine();
  }
  return bannerText() + consoleText(text + between + "\n\nDone! Good luck, and win awards!\n");
}

// The bytes and attributes that a run left in a folder.
std::string descriptionOf(const std::string& folder) {
  std::string path = folder + "/descript.ion";
  if (!fileExists(path))
    return "(none)";
  return readBytes(path) + "|attributes " + std::to_string(dosAttributeBits(path));
}

TEST(TreeEndToEnd, EveryListedFolderAsARunInsideIt) {
  ScratchTree tree;
  ScratchTree alone;
  ScratchTree elsewhere;
  makeFolders(tree, kFolders);
  makeFolders(alone, kFolders);
  // A link to a folder inside the tree and one to a folder outside it, both
  // with a list: entered, they would show as areas of their own.
  elsewhere.write("FILES.BBS", "OUT.ZIP Outside the tree\r\n");
  elsewhere.write("OUT.ZIP", "data");
  ASSERT_EQ(0, symlink(tree.path("ALPHA/DEEP").c_str(), tree.path("inside").c_str()));
  ASSERT_EQ(0, symlink(elsewhere.root().c_str(), tree.path("outside").c_str()));

  RunResult run = runProgram(tree.root(), {"/r"});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(treeOutput(tree.root(), {"", "ALPHA/DEEP", "ALPHA/DEEP/LOWER", "Beta",
                                     "Beta/NOTHING", "zeta"}),
            run.output);
  for (const Folder& f : kFolders) {
    SCOPED_TRACE(std::string("folder [") + f.path + "]");
    std::string inside = f.path[0] ? alone.path(f.path) : alone.root();
    if (f.list) {
      RunResult single = runProgram(inside, {});
      EXPECT_EQ(0, single.status);
    }
    std::string walked = f.path[0] ? tree.path(f.path) : tree.root();
    EXPECT_EQ(descriptionOf(inside), descriptionOf(walked));
  }
  EXPECT_EQ("(none)", descriptionOf(elsewhere.root())) << "the walk left the tree";
  EXPECT_EQ((std::vector<std::string>{"FILES.BBS", "OUT.ZIP"}), listDirectory(elsewhere.root()));
}

// The switches shape every area as they shape one: here counters are
// stripped and /v reports each area as it is converted.
TEST(TreeEndToEnd, SwitchesApplyToEveryArea) {
  ScratchTree tree;
  tree.write("FILES.BBS", "A.ZIP [03] First\r\n");
  tree.write("A.ZIP", "data");
  tree.write("SUB/FILES.BBS", "B.ZIP [12] Second\r\nC.ZIP [00] Missing\r\n");
  tree.write("SUB/B.ZIP", "data");

  RunResult run = runProgram(tree.root(), {"/r", "/s", "/v"});

  const std::string top = dosPathOf(tree.root());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(bannerText() +
                consoleText("\nProcessing " + top + "\\files.bbs" + findingLine() +
                            "\n1 description written to " + top + "\\descript.ion"
                            "\nProcessing " + top + "\\SUB\\files.bbs"
                            "\n1 description written to " + top + "\\SUB\\descript.ion"
                            "\n1 list line passed over: 1 name not found"
                            "\n\nDone! Good luck, and win awards!\n"),
            run.output);
  EXPECT_EQ("A.ZIP First\r\n", readBytes(tree.path("descript.ion")));
  EXPECT_EQ("B.ZIP Second\r\n", readBytes(tree.path("SUB/descript.ion")));
}

ino_t inodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The file's modification time, to the nanosecond; 0 when there is none.
long long modifiedAt(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : 0;
}

// Sets the file's modification time back to January 2001.
void makeOld(const std::string& path) {
  struct timespec times[2] = {{978307200, 0}, {978307200, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// A second run over a tree that changed in one place writes only there: a
// DESCRIPT.ION that would come out as it is stays, hidden, the same file
// with its time, on Linux and on Windows alike.
TEST(TreeEndToEnd, SecondRunReplacesOnlyWhatChanged) {
  ScratchTree tree;
  tree.write("SAME/FILES.BBS", "S.ZIP Unchanged\r\n");
  tree.write("SAME/S.ZIP", "data");
  tree.write("NEW/FILES.BBS", "N.ZIP Before\r\n");
  tree.write("NEW/N.ZIP", "data");
  ASSERT_EQ(0, runProgram(tree.root(), {"/r"}).status);
  const std::string same = tree.path("SAME/descript.ion");
  const std::string changed = tree.path("NEW/descript.ion");
  makeOld(same);
  makeOld(changed);
  ino_t sameBefore = inodeOf(same);
  ino_t changedBefore = inodeOf(changed);
  tree.write("NEW/FILES.BBS", "N.ZIP After\r\n");

  RunResult second = runProgram(tree.root(), {"/r"});

  EXPECT_EQ(0, second.status);
  EXPECT_EQ(sameBefore, inodeOf(same));
  EXPECT_EQ(978307200000000000LL, modifiedAt(same));
  EXPECT_NE(changedBefore, inodeOf(changed));
  EXPECT_NE(978307200000000000LL, modifiedAt(changed));
  EXPECT_EQ("S.ZIP Unchanged\r\n", readBytes(same));
  EXPECT_EQ("N.ZIP After\r\n", readBytes(changed));
  EXPECT_EQ(2, dosAttributeBits(same));
  EXPECT_EQ(2, dosAttributeBits(changed));
  EXPECT_EQ((std::vector<std::string>{"FILES.BBS", "S.ZIP", "descript.ion"}),
            listDirectory(tree.path("SAME")))
      << "no temporary file left";
}

// A tree without a single list converts nothing and fails at nothing.
TEST(TreeEndToEnd, TreeWithoutListsIsNoFailure) {
  ScratchTree tree;
  tree.write("ONE/README.TXT", "text");
  tree.makeDirectory("TWO/THREE");

  RunResult run = runProgram(tree.root(), {"/r"});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(bannerText() + consoleText("\n\nDone! Good luck, and win awards!\n"), run.output);
  EXPECT_EQ((std::vector<std::string>{"ONE", "TWO"}), listDirectory(tree.root()));
}

// A folder that the user may not read is said, the run's status tells of
// it, and the walk goes on with the next one.  Root reads every folder, so
// root runs the program as nobody.
TEST(TreeEndToEnd, UnreadableFolderIsReportedAndPassed) {
  RunOptions options;
  if (geteuid() == 0) {
    // tools/check.d/20-windows.sh runs this test again as nobody.
    SKIP_UNDER_RUNNER("root's Wine prefix is not nobody's");
    options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  ScratchTree tree;
  tree.write("FILES.BBS", "A.ZIP First\r\n");
  tree.write("A.ZIP", "data");
  tree.write("LOCKED/FILES.BBS", "L.ZIP Locked away\r\n");
  tree.write("LOCKED/L.ZIP", "data");
  tree.write("NEXT/FILES.BBS", "N.ZIP After the locked one\r\n");
  tree.write("NEXT/N.ZIP", "data");
  for (const char* folder : {".", "NEXT"})
    ASSERT_EQ(0, chmod(tree.path(folder).c_str(), 0777));
  ASSERT_EQ(0, chmod(tree.path("LOCKED").c_str(), 0));

  RunResult run = runProgramWith(tree.root(), {"/r"}, options);
  chmod(tree.path("LOCKED").c_str(), 0755);

  const std::string top = dosPathOf(tree.root());
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(bannerText() + consoleText("\nProcessing " + top + "\\files.bbs" + findingLine() +
                                       "\nCan't read directory " + top + "\\LOCKED"
                                       "\nProcessing " + top + "\\NEXT\\files.bbs"
                                       "\n\nDone! Good luck, and win awards!\n"),
            run.output);
  EXPECT_EQ("N.ZIP After the locked one\r\n", readBytes(tree.path("NEXT/descript.ion")));
  EXPECT_FALSE(fileExists(tree.path("LOCKED/descript.ion")));
}

// DESCRIPT.ION's path must fit in 79 characters: a folder of 66 is
// converted; one of 67 or more is said and not entered, its list not read,
// and the walk goes on beside it.  The run ends with exit status 2.
TEST(TreeEndToEnd, FolderTooLongForItsDescriptIon) {
  ScratchTree tree;
  const std::string top = dosPathOf(tree.root());
  const size_t room = 66;
  if (top.size() + 3 > room)
    GTEST_SKIP() << "the scratch folder's path is too long to grow from: " << top;
  const std::string fits(room - top.size() - 1, 'L');
  const std::string over = fits + "O";
  tree.write(fits + "/FILES.BBS", "F.ZIP Fits\r\n");
  tree.write(fits + "/F.ZIP", "data");
  tree.write(fits + "/X/FILES.BBS", "X.ZIP Below it\r\n");
  tree.write(fits + "/X/X.ZIP", "data");
  tree.write(over + "/FILES.BBS", "O.ZIP One past\r\n");
  tree.write(over + "/O.ZIP", "data");
  tree.write(over + "/descript.ion", "O.ZIP Kept\r\n");
  tree.write("M/FILES.BBS", "M.ZIP Beside them\r\n");
  tree.write("M/M.ZIP", "data");

  RunResult run = runProgram(tree.root(), {"/r"});

  const std::string shown = top + "\\" + fits;
  ASSERT_EQ(room, shown.size());
  const char kTooLong[] = "\nThe current directory's path is longer than 66 characters: ";
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(bannerText() +
                consoleText("\nProcessing " + shown + "\\files.bbs" + findingLine() + kTooLong +
                            shown + "\\X" + kTooLong + shown + "O" +
                            "\nProcessing " + top + "\\M\\files.bbs"
                            "\n\nDone! Good luck, and win awards!\n"),
            run.output);
  EXPECT_EQ("F.ZIP Fits\r\n", readBytes(tree.path(fits + "/descript.ion")));
  EXPECT_EQ("M.ZIP Beside them\r\n", readBytes(tree.path("M/descript.ion")));
  EXPECT_EQ("O.ZIP Kept\r\n", readBytes(tree.path(over + "/descript.ion")));
  EXPECT_EQ(-1, dosAttributeBits(tree.path(over + "/descript.ion")));
  EXPECT_FALSE(fileExists(tree.path(fits + "/X/descript.ion")));
}

// A folder whose name holds a backslash can't be named by any DOS path,
// nor anything below it: each is said, by its host path, and the run ends
// with exit status 2, though the rest of the tree is converted.
TEST(TreeEndToEnd, FolderThatNoDosPathCanName) {
  SKIP_UNDER_RUNNER("a Windows host can hold no name with a backslash");
  ScratchTree tree;
  tree.write("A/FILES.BBS", "A.ZIP First\r\n");
  tree.write("A/A.ZIP", "data");
  tree.write("B\\C/FILES.BBS", "C.ZIP Behind a backslash\r\n");
  tree.write("B\\C/C.ZIP", "data");
  tree.makeDirectory("E\\F/G");
  tree.write("Z/FILES.BBS", "Z.ZIP Last\r\n");
  tree.write("Z/Z.ZIP", "data");

  RunResult run = runProgram(tree.root(), {"/r"});

  const std::string top = dosPathOf(tree.root());
  auto cantEnter = [&tree](const std::string& name) {
    return "\nCan't enter directory " + tree.path(name) +
           ": no DOS path can name it (its name holds a backslash).";
  };
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(bannerText() + consoleText("\nProcessing " + top + "\\A\\files.bbs" + findingLine() +
                                       cantEnter("B\\C") + cantEnter("E\\F") +
                                       "\nProcessing " + top + "\\Z\\files.bbs"
                                       "\n\nDone! Good luck, and win awards!\n"),
            run.output);
  EXPECT_EQ("A.ZIP First\r\n", readBytes(tree.path("A/descript.ion")));
  EXPECT_EQ("Z.ZIP Last\r\n", readBytes(tree.path("Z/descript.ion")));
  EXPECT_EQ((std::vector<std::string>{"C.ZIP", "FILES.BBS"}), listDirectory(tree.path("B\\C")));
}

}  // namespace
