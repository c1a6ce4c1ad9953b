// What a run comes to: its exit status, one run for each way of ending, and
// what /v says became of each area.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "area_dat_writer.h"
#include "e2e_harness.h"
#include "help_text.h"

namespace {

const char kDone[] = "\n\nDone! Good luck, and win awards!\n";

// An area in `relative` with a list of one file that is there.
void writeArea(ScratchTree& tree, const std::string& relative) {
  tree.write(relative + "/FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
  tree.write(relative + "/EDITOR.ZIP", "");
}

std::string dosDirectory(const ScratchTree& tree, const std::string& relative) {
  return dosPathOf(tree.path(relative)) + "\\";
}

// An AREA.DAT in the tree naming `areas`; the path to give /f.
std::string writeAreaFile(ScratchTree& tree, const std::vector<AreaFields>& areas,
                          const std::string& extra = "") {
  return tree.write("AREA.DAT", areaFile(areas) + extra);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct StatusCase {
  const char* what;
  int status;
  // Builds the tree; gives the arguments and, where the case needs one, the
  // directory to run in (relative; "" for the tree's root).
  std::vector<std::string> (*setUp)(ScratchTree& tree, std::string* directory);
  bool linuxOnly;  // the setup is one that the Windows build can't see
};

const StatusCase kStatusCases[] = {
    // 0: every area converted, an empty one and a new one included.
    {"every area converted", 0,
     [](ScratchTree& tree, std::string*) {
       writeArea(tree, "a");
       tree.write("b/FILES.BBS", "GONE.ZIP Not here any more\r\n");
       tree.write("b/descript.ion", "GONE.ZIP Old\r\n");
       tree.makeDirectory("c");  // a new area: no FILES.BBS yet
       std::string dat = writeAreaFile(tree, {{"Written", dosDirectory(tree, "a"), ""},
                                              {"Emptied", dosDirectory(tree, "b"), ""},
                                              {"New", dosDirectory(tree, "c"), ""},
                                              {"Messages", "", ""}});
       return std::vector<std::string>{"/f" + dat};
     },
     false},
    {"/k keeps an old entry though no listed file exists", 0,
     [](ScratchTree& tree, std::string* directory) {
       tree.write("a/FILES.BBS", "GONE.ZIP Not here any more\r\n");
       tree.write("a/typed.txt", "");
       tree.write("a/descript.ion", "typed.txt Typed with DESCRIBE\r\n");
       *directory = "a";
       return std::vector<std::string>{"/k"};
     },
     false},
    {"the current directory, converted", 0,
     [](ScratchTree& tree, std::string* directory) {
       writeArea(tree, "a");
       *directory = "a";
       return std::vector<std::string>{};
     },
     false},
    // 1: the help text and usage errors.
    {"the help text", 1,
     [](ScratchTree& tree, std::string*) {
       writeArea(tree, "a");
       return std::vector<std::string>{"/?"};
     },
     false},
    {"a usage error", 1,
     [](ScratchTree& tree, std::string*) {
       writeArea(tree, "a");
       return std::vector<std::string>{"/c<"};
     },
     false},
    // 2: something asked for could not be done.
    {"the area file can't be opened", 2,
     [](ScratchTree& tree, std::string*) {
       return std::vector<std::string>{"/f" + tree.path("NOSUCH.DAT")};
     },
     false},
    {"the area file is not an area file", 2,
     [](ScratchTree& tree, std::string*) {
       return std::vector<std::string>{"/f" + tree.write("SHORT.DAT", "ADAT")};
     },
     false},
    {"a record was passed over", 2,
     [](ScratchTree& tree, std::string*) {
       writeArea(tree, "a");
       std::string broken =
           areaRecord({"Broken", dosDirectory(tree, "a"), ""}).substr(0, kAreaDirectoryOffset + 4);
       return std::vector<std::string>{
           "/f" + writeAreaFile(tree, {{"Good", dosDirectory(tree, "a"), ""}}, broken)};
     },
     false},
    {"areas beyond 256 were left", 2,
     [](ScratchTree& tree, std::string*) {
       std::vector<AreaFields> areas;
       tree.makeDirectory("same");
       for (int i = 0; i < 257; ++i)
         areas.push_back({"Area" + std::to_string(i), dosDirectory(tree, "same"), ""});
       return std::vector<std::string>{"/f" + writeAreaFile(tree, areas)};
     },
     false},
    {"the current directory lies on no drive", 2,
     [](ScratchTree& tree, std::string* directory) {
       writeArea(tree, "elsewhere");
       std::string devices = tree.makeDirectory("prefix/dosdevices");
       EXPECT_EQ(0, symlink(tree.makeDirectory("drive_c").c_str(), (devices + "/c:").c_str()));
       *directory = "elsewhere";
       return std::vector<std::string>{};
     },
     true},
    {"a list's directory does not exist", 2,
     [](ScratchTree& tree, std::string*) {
       writeArea(tree, "a");
       return std::vector<std::string>{
           "/f" + writeAreaFile(tree, {{"Good", dosDirectory(tree, "a"), ""},
                                       {"Gone", dosDirectory(tree, "gone"), ""}})};
     },
     false},
    {"DESCRIPT.ION can't be opened", 2,
     [](ScratchTree& tree, std::string* directory) {
       writeArea(tree, "a");
       std::string old = tree.write("a/descript.ion", "EDITOR.ZIP Kept\r\n");
       EXPECT_TRUE(setDosAttributes(old, "0x1"));
       chmod(old.c_str(), 0444);
       *directory = "a";
       return std::vector<std::string>{};
     },
     false},
    {"/k: the old DESCRIPT.ION can't be read", 2,
     [](ScratchTree& tree, std::string* directory) {
       writeArea(tree, "a");
       tree.makeDirectory("a/descript.ion");  // there, but no file to read
       *directory = "a";
       return std::vector<std::string>{"/k"};
     },
     false},
    {"a list that is there can't be opened", 2,
     [](ScratchTree& tree, std::string* directory) {
       tree.makeDirectory("a/FILES.BBS");  // a directory is no list
       *directory = "a";
       return std::vector<std::string>{};
     },
     false},
};

// Each way a run can end, with the status a script sees.  Writing and
// hiding DESCRIPT.ION, and reading a list to its end, fail only on a full
// disk or a failing host: the driver's unit tests hold those rows, and the
// full disk has its own tests.
TEST(OutcomeEndToEnd, ExitStatusTable) {
  for (const StatusCase& c : kStatusCases) {
    SCOPED_TRACE(c.what);
    if (c.linuxOnly && runsUnderRunner())
      continue;
    ScratchTree tree;
    std::string directory;
    std::vector<std::string> arguments = c.setUp(tree, &directory);
    std::vector<std::string> environment;
    if (c.linuxOnly)
      environment.push_back("WINEPREFIX=" + tree.path("prefix"));

    RunResult run = runProgram(tree.path(directory), arguments, environment);

    EXPECT_EQ(c.status, run.status) << run.output;
    // The closing message ends every run that does not end with the help.
    if (c.status == 1)
      EXPECT_TRUE(endsWith(run.output, consoleText(kHelpText)));
    else
      EXPECT_TRUE(endsWith(run.output, consoleText(kDone))) << run.output;
  }
}

// /v on a tree with each outcome: one line after each area's messages, and
// one more for the list lines passed over.  Without /v the same run shows
// none of it.
TEST(OutcomeEndToEnd, VerboseSaysWhatBecameOfEachArea) {
  ScratchTree tree;
  tree.write("a/FILES.BBS",
             "EDITOR.ZIP Small text editor\r\n"
             "GAME.ARJ\t/t Space game\r\n"
             "MISSING.ZIP Not on disk\r\n"
             " continued description\r\n"
             "------------------------------------\r\n"
             "\r\n");
  tree.write("a/EDITOR.ZIP", "");
  tree.write("a/GAME.ARJ", "");
  tree.write("b/FILES.BBS", "GONE.ZIP Not here any more\r\n");
  tree.write("b/descript.ion", "GONE.ZIP Old\r\n");
  tree.makeDirectory("c");
  writeArea(tree, "d");
  std::string readOnly = tree.write("d/descript.ion", "EDITOR.ZIP Kept\r\n");
  ASSERT_TRUE(setDosAttributes(readOnly, "0x1"));
  chmod(readOnly.c_str(), 0444);
  const std::string a = dosDirectory(tree, "a"), b = dosDirectory(tree, "b"),
                    c = dosDirectory(tree, "c"), d = dosDirectory(tree, "d"),
                    gone = dosDirectory(tree, "gone");
  // A drive that no drive table defines: Q: is not Wine's, nor this run's.
  const std::string q = "Q:\\FILES\\GAMES\\";
  std::string dat = writeAreaFile(
      tree, {{"Uploads", a, ""}, {"Emptied", b, ""}, {"New", c, ""}, {"ReadOnly", d, ""},
             {"Gone", gone, ""}, {"Games", q, ""}});
  const std::string areaLines =
      "Found Area: Uploads    Path: " + a + "\n" + "Found Area: Emptied    Path: " + b + "\n" +
      "Found Area: New        Path: " + c + "\n" + "Found Area: ReadOnly   Path: " + d + "\n" +
      "Found Area: Gone       Path: " + gone + "\n" + "Found Area: Games      Path: " + q + "\n";
  const std::string searching = "\nSearching " + dat + " for file areas...\n" + areaLines;

  RunResult verbose = runProgram(tree.root(), {"/v", "/f" + dat});

  EXPECT_EQ(2, verbose.status);
  EXPECT_EQ(bannerText() +
                consoleText(searching + "\nFinding/writing descriptions..." +
                            "\n2 descriptions written to " + a + "descript.ion" +
                            "\n3 list lines passed over: 1 name not found, 1 name longer than 12 "
                            "characters, 1 line beginning with a blank" +
                            "\n" + b + "descript.ion deleted: no listed file exists" +
                            "\n1 list line passed over: 1 name not found" +
                            "\nCan't find or open " + c + "FILES.BBS" + "\n" + c +
                            "FILES.BBS does not exist yet: nothing to do" + "\nError opening " +
                            d + "descript.ion!" + "\n" + d +
                            "descript.ion is read-only and was left as it was" +
                            "\nCan't find or open " + gone + "FILES.BBS" + "\n" + gone +
                            " does not exist" + "\nCan't find or open " + q + "FILES.BBS" + "\n" +
                            q + " does not exist (is drive Q: defined?)" + kDone),
            verbose.output);
  EXPECT_EQ("EDITOR.ZIP Small text editor\r\nGAME.ARJ Space game\r\n",
            readBytes(tree.path("a/descript.ion")));
  EXPECT_FALSE(fileExists(tree.path("b/descript.ion")));
  EXPECT_EQ("EDITOR.ZIP Kept\r\n", readBytes(readOnly));

  // The same tree again without /v: the messages alone.
  RunResult quiet = runProgram(tree.root(), {"/f" + dat});
  EXPECT_EQ(2, quiet.status);
  EXPECT_EQ(bannerText() + consoleText(searching + "\nFinding/writing descriptions..." +
                                       "\nCan't find or open " + c + "FILES.BBS" +
                                       "\nError opening " + d + "descript.ion!" +
                                       "\nCan't find or open " + gone + "FILES.BBS" +
                                       "\nCan't find or open " + q + "FILES.BBS" + kDone),
            quiet.output);
}

// /v with the readers' switches: joined continuation lines are no lines
// passed over, entries kept by /k are counted and keep their DESCRIPT.ION
// from being deleted, and an old DESCRIPT.ION that can't be read is a
// failure of its own.
TEST(OutcomeEndToEnd, VerboseCountsJoinedAndKeptEntries) {
  ScratchTree tree;
  tree.write("a/FILES.BBS",
             "EDITOR.ZIP Small\r\n"
             "   | text editor\r\n"
             "MISSING.ZIP Not on disk\r\n"
             "\t| its continuation\r\n"
             "GAME.ARJ\tSpace game\r\n");
  tree.write("a/EDITOR.ZIP", "");
  tree.write("a/GAME.ARJ", "");
  tree.write("a/typed.txt", "");
  tree.write("a/descript.ion", "typed.txt Typed with DESCRIBE\r\ngone.zip Gone\r\n");
  tree.write("b/FILES.BBS", "GONE.ZIP Not here any more\r\n");
  tree.write("b/typed.txt", "");
  tree.write("b/descript.ion", "typed.txt Typed with DESCRIBE\r\n");
  writeArea(tree, "c");
  tree.makeDirectory("c/descript.ion");
  const std::string a = dosDirectory(tree, "a"), b = dosDirectory(tree, "b"),
                    c = dosDirectory(tree, "c");
  std::string dat =
      writeAreaFile(tree, {{"Uploads", a, ""}, {"Emptied", b, ""}, {"Unreadable", c, ""}});
  const std::string searching = "\nSearching " + dat + " for file areas...\n" +
                                "Found Area: Uploads    Path: " + a + "\n" +
                                "Found Area: Emptied    Path: " + b + "\n" +
                                "Found Area: Unreadable Path: " + c + "\n";

  RunResult run = runProgram(tree.root(), {"/v", "/m", "/k", "/f" + dat});

  // The Linux build flushes the new files of a and b together, after the
  // last area: what became of each area is said then, in area order, and
  // c's error, said as it is met, comes before.  Windows finishes each
  // area at its end.
  const std::string unreadable = "\nError reading " + c + "descript.ion!";
  const bool batched = !runsUnderRunner();
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(bannerText() +
                consoleText(searching + "\nFinding/writing descriptions..." +
                            (batched ? unreadable : "") +
                            "\n3 descriptions written to " + a + "descript.ion" +
                            ", 1 of them kept from the old one" +
                            "\n2 list lines passed over: 1 name not found, 1 line beginning "
                            "with a blank" +
                            "\n1 description written to " + b + "descript.ion" +
                            ", 1 of them kept from the old one" +
                            "\n1 list line passed over: 1 name not found" +
                            (batched ? "" : unreadable) + "\n" + c +
                            "descript.ion could not be read to keep its entries and was left as "
                            "it was" +
                            kDone),
            run.output);
  EXPECT_EQ("EDITOR.ZIP Small text editor\r\nGAME.ARJ Space game\r\n"
            "typed.txt Typed with DESCRIBE\r\n",
            readBytes(tree.path("a/descript.ion")));
  EXPECT_EQ("typed.txt Typed with DESCRIBE\r\n", readBytes(tree.path("b/descript.ion")));
  EXPECT_EQ(2, dosAttributeBits(tree.path("b/descript.ion")));
}

}  // namespace
