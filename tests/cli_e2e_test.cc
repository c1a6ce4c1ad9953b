// The switches as a user gives them to the built program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_harness.h"
#include "help_text.h"

namespace {

std::string describe(const std::vector<std::string>& arguments) {
  std::string text = "arguments:";
  for (const std::string& a : arguments)
    text += " [" + a + "]";
  return text;
}

// A file area as a sysop has it: the list with download counters and
// designators, and all but one of the listed files.
const char kList[] =
    "EDITOR.ZIP  [03] Small text editor\r\n"
    "GAME.ARJ    /t [12] Space game\r\n"
    "TOOLS.LZH   {05} Disk tools\r\n"
    "MISSING.ZIP [00] Not on disk\r\n";

void makeArea(ScratchTree& tree) {
  tree.write("FILES.BBS", kList);
  tree.write("EDITOR.ZIP", "PK");
  tree.write("GAME.ARJ", "`\xea");
  tree.write("TOOLS.LZH", "-lh5-");
}

std::string convertedOutput(const ScratchTree& tree, const std::string& before = "") {
  return bannerText() + consoleText(before + "\nProcessing " + dosPathOf(tree.root()) +
                             "\\files.bbs\nFinding/writing descriptions...\n\n"
                             "Done! Good luck, and win awards!\n");
}

// Help requests and usage errors end the run with status 1 before any file
// is touched.
TEST(SwitchesEndToEnd, HelpTextEndsTheRun) {
  struct Case {
    std::vector<std::string> arguments;
    std::string before;  // what stands between the banner and the help text
  };
  const Case cases[] = {
      {{"/?"}, ""},
      {{"/s", "-?", "/n"}, ""},
      {{"/help"}, ""},
      {{"FILES.BBS"}, ""},
      {{"/c]"}, "\nUnknown counter type!"},
      {{"/c"}, "\nUnknown counter type!"},
      {{"/f" + std::string(80, 'A')},
       "\nThe area file name after /f is longer than 79 characters!"},
      {{"/xABCDEFGH", "/fAREA.DAT"}, "\nMore than 7 drives after /x!"},
      {{"/r", "/fAREA.DAT"}, "\n/r and /f can't be used together!"},
      {{"/f", "/s", "-R"}, "\n/r and /f can't be used together!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.arguments));
    ScratchTree tree;
    makeArea(tree);
    std::vector<std::string> before = listDirectory(tree.root());

    RunResult run = runProgram(tree.root(), c.arguments);

    EXPECT_EQ(1, run.status);
    EXPECT_EQ(bannerText() + consoleText(c.before + kHelpText), run.output);
    EXPECT_EQ(before, listDirectory(tree.root()));
  }
}

// What users of other programs type, inside a file area with a
// DESCRIPT.ION written by hand: the help text or the version, and the area
// stays byte for byte as it was.
TEST(SwitchesEndToEnd, UnixHabitsConvertNothing) {
  const std::string help = bannerText() + consoleText(kHelpText);
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
    int status;
  };
  const Case cases[] = {
      {{"--help"}, help, 0},
      {{"-h"}, help, 1},
      {{"/H"}, help, 1},
      {{"--version"}, consoleText("blurbit 0.82/b4\n"), 0},
      {{"/s", "--version"}, consoleText("blurbit 0.82/b4\n"), 0},
      {{"--frob"}, bannerText() + consoleText("\nUnknown option --frob!" + std::string(kHelpText)), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.arguments));
    ScratchTree tree;
    makeArea(tree);
    const std::string handWritten = "EDITOR.ZIP My own words, kept for years\r\n";
    tree.write("DESCRIPT.ION", handWritten);
    std::vector<std::string> before = listDirectory(tree.root());

    RunResult run = runProgram(tree.root(), c.arguments);

    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.output, run.output);
    EXPECT_EQ(before, listDirectory(tree.root()));
    EXPECT_EQ(handWritten, readBytes(tree.path("DESCRIPT.ION")));
    EXPECT_EQ(-1, dosAttributeBits(tree.path("DESCRIPT.ION")));
    EXPECT_EQ(kList, readBytes(tree.path("FILES.BBS")));
  }
}

// An unknown letter is reported and the run goes on with the next switch.
TEST(SwitchesEndToEnd, UnknownLetterIsReportedAndTheRunGoesOn) {
  ScratchTree tree;
  makeArea(tree);

  RunResult run = runProgram(tree.root(), {"-q", "/", "/s"});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(convertedOutput(tree, "\nUnknown option letter!Q\n\nUnknown option letter!" +
                                      std::string(1, '\0') + "\n"),
            run.output);
  EXPECT_EQ("EDITOR.ZIP Small text editor\r\nGAME.ARJ Space game\r\nTOOLS.LZH {05} Disk tools\r\n",
            readBytes(tree.path("descript.ion")));
}

// An unknown letter among switches written together is said as a single
// one is; the others are taken.
TEST(SwitchesEndToEnd, UnknownLetterAmongOthers) {
  ScratchTree tree;
  makeArea(tree);

  RunResult run = runProgram(tree.root(), {"/sqn"});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(convertedOutput(tree, "\nUnknown option letter!Q\n"), run.output);
  EXPECT_EQ("EDITOR.ZIP Small text editor\r\nGAME.ARJ Space game\r\nTOOLS.LZH {05} Disk tools\r\n"
            "MISSING.ZIP Not on disk\r\n",
            readBytes(tree.path("descript.ion")));
}

TEST(SwitchesEndToEnd, SwitchesShapeTheDescriptions) {
  struct Case {
    std::vector<std::string> arguments;
    std::string description;  // DESCRIPT.ION, before CR LF
  };
  const Case cases[] = {
      {{},
       "EDITOR.ZIP [03] Small text editor\nGAME.ARJ [12] Space game\n"
       "TOOLS.LZH {05} Disk tools\n"},
      {{"/s"},
       "EDITOR.ZIP Small text editor\nGAME.ARJ Space game\nTOOLS.LZH {05} Disk tools\n"},
      {{"-S", "/c{"},
       "EDITOR.ZIP [03] Small text editor\nGAME.ARJ [12] Space game\nTOOLS.LZH Disk tools\n"},
      {{"/c{x", "/c[", "/s"},
       "EDITOR.ZIP Small text editor\nGAME.ARJ Space game\nTOOLS.LZH {05} Disk tools\n"},
      {{"/l"},
       "EDITOR.ZIP [03] Small text editor\nGAME.ARJ /t [12] Space game\n"
       "TOOLS.LZH {05} Disk tools\n"},
      {{"/n"},
       "EDITOR.ZIP [03] Small text editor\nGAME.ARJ [12] Space game\n"
       "TOOLS.LZH {05} Disk tools\nMISSING.ZIP [00] Not on disk\n"},
      {{"/s", "/l", "/n", "/n"},
       // the designator stands before the counter's bracket and goes with it
       "EDITOR.ZIP Small text editor\nGAME.ARJ Space game\n"
       "TOOLS.LZH {05} Disk tools\nMISSING.ZIP Not on disk\n"},
      // Switches written together, as MS-DOS users type them.
      {{"/s/l/n"},
       "EDITOR.ZIP Small text editor\nGAME.ARJ Space game\n"
       "TOOLS.LZH {05} Disk tools\nMISSING.ZIP Not on disk\n"},
      {{"-sln"},
       "EDITOR.ZIP Small text editor\nGAME.ARJ Space game\n"
       "TOOLS.LZH {05} Disk tools\nMISSING.ZIP Not on disk\n"},
      {{"/n/c{/s"},
       "EDITOR.ZIP [03] Small text editor\nGAME.ARJ [12] Space game\n"
       "TOOLS.LZH {05} Disk tools\nMISSING.ZIP [00] Not on disk\n"},
      // /x means nothing without /f: the current directory is converted.
      {{"/xZ"},
       "EDITOR.ZIP [03] Small text editor\nGAME.ARJ [12] Space game\n"
       "TOOLS.LZH {05} Disk tools\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.arguments));
    ScratchTree tree;
    makeArea(tree);

    RunResult run = runProgram(tree.root(), c.arguments);

    EXPECT_EQ(0, run.status);
    EXPECT_EQ(convertedOutput(tree), run.output);
    EXPECT_EQ(crlf(c.description), readBytes(tree.path("descript.ion")));
    EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
    EXPECT_EQ(kList, readBytes(tree.path("FILES.BBS")));
  }
}

}  // namespace
