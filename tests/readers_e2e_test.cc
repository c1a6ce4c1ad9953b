// The switches for today's readers of DESCRIPT.ION, run on real trees:
// continuation lines (/m), UTF-8 for file managers (/u), and keeping what
// the old DESCRIPT.ION holds (/k).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert_e2e_support.h"
#include "e2e_harness.h"
#include "help_text.h"

namespace {

const std::string kMark = "\xEF\xBB\xBF";

struct Case {
  const char* why;
  std::vector<std::string> switches;
  std::string list;
  std::string written;  // DESCRIPT.ION, "" where none is left
};

const std::string k254(254, 'x');

// A.ZIP, B.ZIP and C.ZIP are there; MISSING.ZIP is not.
const Case kMergeCases[] = {
    {"markers, tabs and blanks", {"/m"},
     "A.ZIP First  \r\n   | second\r\n\t+  third \t\r\n      fourth\r\nB.ZIP Alone\r\n",
     "A.ZIP First second third fourth\r\nB.ZIP Alone\r\n"},
    {"without /m the indented lines are passed over", {},
     "A.ZIP First  \r\n   | second\r\nB.ZIP Alone\r\n", "A.ZIP First  \r\nB.ZIP Alone\r\n"},
    {"an empty line ends the entry", {"/m"},
     "A.ZIP First\r\n\r\n   | not joined\r\nB.ZIP Second\r\n",
     "A.ZIP First\r\nB.ZIP Second\r\n"},
    {"after a missing file", {"/m"},
     "MISSING.ZIP Gone\r\n   | its text\r\nA.ZIP Here\r\n   | and more\r\n",
     "A.ZIP Here and more\r\n"},
    {"after a comment", {"/m"},
     "--- New uploads ---\r\n   | not a file\r\nA.ZIP Here\r\n", "A.ZIP Here\r\n"},
    {"a line with a tab first continues nothing", {"/m"},
     "\tA.ZIP Tabbed\r\nB.ZIP Plain\r\n", "B.ZIP Plain\r\n"},
    {"empty pieces add nothing", {"/m"},
     "A.ZIP \r\n   |   \r\n   | text\r\n \r\nB.ZIP b\r\n", "A.ZIP text\r\nB.ZIP b\r\n"},
    {"no line end at the close", {"/m"}, "A.ZIP First\r\n  second", "A.ZIP First second"},
    {"cut to 511", {"/m"},
     "A.ZIP " + std::string(248, 'x') + "\r\n " + std::string(253, 'y') + "\r\n " +
         std::string(253, 'z') + "\r\n",
     "A.ZIP " + std::string(248, 'x') + " " + std::string(253, 'y') + " " +
         std::string(8, 'z') + "\r\n"},
    {"each line keeps its own cut", {"/m"}, "A.ZIP " + k254 + "yyy\r\n  z\r\n",
     "A.ZIP " + std::string(248, 'x') + " z\r\n"},
    {"/s and designators on the first line alone", {"/m", "/s"},
     "A.ZIP /t [12] First\r\n   | second [3] stays\r\nB.ZIP [1] /b kept\r\n",
     "A.ZIP First second [3] stays\r\nB.ZIP /b kept\r\n"},
    {"a continuation of nothing at the start", {"/m"}, "  | orphan\r\nC.ZIP c\r\n",
     "C.ZIP c\r\n"},
    // A tab is a blank: after the name, and after a marker.
    {"tabs after the name and the marker", {"/m"},
     "A.ZIP\tFirst\r\n\t|\tsecond\r\n  +\t \tthird\r\nB.ZIP\t/t\tAlone\r\n",
     "A.ZIP First second third\r\nB.ZIP Alone\r\n"},
};

class ReadersEndToEnd : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& switches) {
    return runProgram(tree.root(), switches);
  }
  std::string written() const {
    return fileExists(tree.path("descript.ion")) ? readBytes(tree.path("descript.ion")) : "";
  }
  ScratchTree tree;
};

TEST_F(ReadersEndToEnd, ContinuationLines) {
  for (const Case& c : kMergeCases) {
    SCOPED_TRACE(c.why);
    ScratchTree area;
    area.write("FILES.BBS", c.list);
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
      area.write(name, "");
    RunResult result = runProgram(area.root(), c.switches);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(runOutputIn(area.root(), findingLine()), result.output);
    EXPECT_EQ(c.written, readBytes(area.path("descript.ion")));
    EXPECT_EQ(2, dosAttributeBits(area.path("descript.ion")));
  }
}

// A 4DOS-utilities area: the first line holds the date and size, the
// description stands on the indented lines after it.
TEST_F(ReadersEndToEnd, FourDosUtilitiesLayout) {
  tree.write("FILES.BBS",
             "4DOSUTIL.ZIP 12/15/2010 06:34 PM  11258 Bytes\r\n"
             "             Utilities for 4DOS: a better DESCRIBE,\r\n"
             "             a colour editor and a few batch files.\r\n"
             "\r\n"
             "BTM.ZIP      11/02/2009 10:01 AM   2048 Bytes\r\n"
             "             Batch files for 4DOS 7.50\r\n");
  tree.write("4DOSUTIL.ZIP", "");
  tree.write("BTM.ZIP", "");

  EXPECT_EQ(0, run({}).status);
  EXPECT_EQ("4DOSUTIL.ZIP 12/15/2010 06:34 PM  11258 Bytes\r\n"
            "BTM.ZIP 11/02/2009 10:01 AM   2048 Bytes\r\n",
            written());

  EXPECT_EQ(0, run({"/m"}).status);
  EXPECT_EQ("4DOSUTIL.ZIP 12/15/2010 06:34 PM  11258 Bytes Utilities for 4DOS: a better "
            "DESCRIBE, a colour editor and a few batch files.\r\n"
            "BTM.ZIP 11/02/2009 10:01 AM   2048 Bytes Batch files for 4DOS 7.50\r\n",
            written());
}

// UTF-8 with a byte-order mark, names as on disk, long names kept, and a
// Ctrl-D's data left as it is.
TEST_F(ReadersEndToEnd, Utf8ForFileManagers) {
  tree.write("FILES.BBS",
             "README.TXT  Caf\x82 cr\x8fme \x9b 5\r\n"
             "A_VERY_LONG_NAME.TXT Long names stay\r\n"
             "A_TABBED_LONG_NAME.TXT\tA tab ends it\r\n"
             "MISSING.ZIP Not here\r\n"
             "DATA.ZIP Text\x82\x04\x82 data\r\n");
  tree.write("readme.txt", "");
  tree.write("A_Very_Long_Name.txt", "");
  tree.write("a_tabbed_long_name.txt", "");
  tree.write("data.zip", "");

  RunResult result = run({"/u"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), result.output);
  EXPECT_EQ(kMark +
                "readme.txt Caf\xc3\xa9 cr\xc3\x85me \xc2\xa2 5\r\n"
                "A_Very_Long_Name.txt Long names stay\r\n"
                "a_tabbed_long_name.txt A tab ends it\r\n"
                "data.zip Text\xc3\xa9\x04\x82 data\r\n",
            written());
  EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));

  // With /n the names are as the list spells them; another code page.
  EXPECT_EQ(0, run({"/u1252", "/n"}).status);
  EXPECT_EQ(kMark +
                "README.TXT Caf\xe2\x80\x9a cr\xef\xbf\xbdme \xe2\x80\xba 5\r\n"
                "A_VERY_LONG_NAME.TXT Long names stay\r\n"
                "A_TABBED_LONG_NAME.TXT A tab ends it\r\n"
                "MISSING.ZIP Not here\r\n"
                "DATA.ZIP Text\xe2\x80\x9a\x04\x82 data\r\n",
            written());

  // Without /u a long name is passed over, as ever.
  EXPECT_EQ(0, run({}).status);
  EXPECT_EQ("README.TXT Caf\x82 cr\x8fme \x9b 5\r\nDATA.ZIP Text\x82\x04\x82 data\r\n",
            written());
}

// /v counts a name that no path can hold as too long for /u, and one of
// 13 characters as too long without it.
TEST_F(ReadersEndToEnd, VerboseSaysWhichNamesAreTooLong) {
  tree.write("FILES.BBS", std::string(80, 'N') + " Too long for any path\r\n" +
                              "THIRTEEN.CHAR Long for 8.3\r\nA.ZIP a\r\n");
  tree.write("A.ZIP", "");
  tree.write("THIRTEEN.CHAR", "");
  const std::string path = dosPathOf(tree.root()) + "\\descript.ion";
  RunResult result = run({"/u", "/v"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(runOutputIn(tree.root(), std::string(findingLine()) +
                                         "\n2 descriptions written to " + path +
                                         "\n1 list line passed over: 1 name longer than 79 "
                                         "characters"),
            result.output);
  result = run({"/v"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(runOutputIn(tree.root(), std::string(findingLine()) +
                                         "\n1 description written to " + path +
                                         "\n2 list lines passed over: 2 names longer than 12 "
                                         "characters"),
            result.output);
}

TEST_F(ReadersEndToEnd, Utf8WithoutEntriesLeavesNoFile) {
  tree.write("FILES.BBS", "MISSING.ZIP Not here\r\n");
  tree.write("descript.ion", "OLD.ZIP old\r\n");
  EXPECT_EQ(0, run({"/u"}).status);
  EXPECT_FALSE(fileExists(tree.path("descript.ion")));
}

TEST_F(ReadersEndToEnd, UnknownCodePageIsAUsageError) {
  tree.write("FILES.BBS", "A.ZIP a\r\n");
  tree.write("A.ZIP", "");
  RunResult result = run({"/u437", "/u1250"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(bannerText() + consoleText(std::string("\nUnknown code page!") + kHelpText),
            result.output);
  EXPECT_FALSE(fileExists(tree.path("descript.ion")));
}

// What the old DESCRIPT.ION holds beyond the list stays.
TEST_F(ReadersEndToEnd, KeepWhatIsAlreadyDescribed) {
  tree.write("FILES.BBS", "EDITOR.ZIP  [03] Small text editor\r\nGAME.ARJ /t Space game\r\n");
  tree.write("EDITOR.ZIP", "");
  tree.write("GAME.ARJ", "");
  tree.write("typed.txt", "");
  tree.write("long name.txt", "");
  tree.write("DESCRIPT.ION",
             "game.arj An old text\x04\x01\x02 other data\r\n"
             "typed.txt Typed with DESCRIBE\r\n"
             "GONE.ZIP Its file is no longer there\r\n"
             "\"long name.txt\" A long name from a file manager\r\n"
             "editor.zip Older editor text\n");

  RunResult result = run({"/k"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), result.output);
  EXPECT_EQ("EDITOR.ZIP [03] Small text editor\r\n"
            "GAME.ARJ Space game\x04\x01\x02 other data\r\n"
            "typed.txt Typed with DESCRIBE\r\n"
            "\"long name.txt\" A long name from a file manager\r\n",
            readBytes(tree.path("DESCRIPT.ION")));
  EXPECT_EQ(2, dosAttributeBits(tree.path("DESCRIPT.ION")));

  // Without /k the list's entries alone, as ever.
  EXPECT_EQ(0, run({}).status);
  EXPECT_EQ("EDITOR.ZIP [03] Small text editor\r\nGAME.ARJ Space game\r\n",
            readBytes(tree.path("DESCRIPT.ION")));
}

TEST_F(ReadersEndToEnd, KeptDescriptIonIsNotDeletedAsEmpty) {
  tree.write("FILES.BBS", "MISSING.ZIP Not here\r\n");
  tree.write("typed.txt", "");
  tree.write("descript.ion", "typed.txt Typed with DESCRIBE\r\nGONE.ZIP gone\r\n");
  EXPECT_EQ(0, run({"/k"}).status);
  EXPECT_EQ("typed.txt Typed with DESCRIBE\r\n", written());
  EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));

  // With /n every old entry stays; once none is left, the file goes.
  tree.write("descript.ion", "GONE.ZIP gone");
  EXPECT_EQ(0, run({"/k", "/n"}).status);
  EXPECT_EQ("MISSING.ZIP Not here\r\nGONE.ZIP gone\r\n", written());
  tree.write("descript.ion", "GONE.ZIP gone\r\n");
  EXPECT_EQ(0, run({"/k"}).status);
  EXPECT_FALSE(fileExists(tree.path("descript.ion")));
}

// /k with /u: an old file with a byte-order mark is UTF-8 already; one
// without is in the list's code page.  A Ctrl-D's data is never converted.
TEST_F(ReadersEndToEnd, KeepWithUtf8) {
  tree.write("FILES.BBS", "A.ZIP \x8f\xe0\xa8\r\n");
  tree.write("a.zip", "");
  tree.write("b.zip", "");
  tree.write("descript.ion", kMark + "A.ZIP old\x04\xd0\x9f\r\nb.zip \xd0\x9f\xd1\x80\r\n");
  EXPECT_EQ(0, run({"/k", "/u866"}).status);
  EXPECT_EQ(kMark + "a.zip \xd0\x9f\xd1\x80\xd0\xb8\x04\xd0\x9f\r\nb.zip \xd0\x9f\xd1\x80\r\n",
            written());

  tree.write("descript.ion", "b.zip \x8f\xe0\x04\x8f\r\n");
  EXPECT_EQ(0, run({"/k", "/u866"}).status);
  EXPECT_EQ(kMark + "a.zip \xd0\x9f\xd1\x80\xd0\xb8\r\nb.zip \xd0\x9f\xd1\x80\x04\x8f\r\n",
            written());
}

// What /k and /u keep and drop, case by case.  A.ZIP, B.ZIP, SUB\A.TXT and
// "a very long name.txt" are there.
struct KeepCase {
  const char* why;
  std::vector<std::string> switches;
  std::string list;
  std::string old;      // the DESCRIPT.ION before the run
  std::string written;  // after it
};

const std::string kLongName = "a very long name.txt";
const KeepCase kKeepCases[] = {
    {"a kept entry after a last list line without a line end", {"/k"}, "A.ZIP new a",
     "B.ZIP old b\r\n", "A.ZIP new a\r\nB.ZIP old b\r\n"},
    {"an old entry with a tab after its name is described anew", {"/k"}, "B.ZIP new b\r\n",
     "B.ZIP\told b\x04" "data\r\n", "B.ZIP new b\x04" "data\r\n"},
    {"an old tabbed entry the list leaves out stays as it stands", {"/k"}, "A.ZIP a\r\n",
     "B.ZIP\told b\r\n", "A.ZIP a\r\nB.ZIP\told b\r\n"},
    {"a quoted old entry whose file is gone goes", {"/k"}, "A.ZIP a\r\n",
     "\"gone file.txt\" Gone\r\n\"" + kLongName + "\" Here\r\n",
     "A.ZIP a\r\n\"" + kLongName + "\" Here\r\n"},
    {"a Ctrl-Z in another program's data ends nothing", {"/k"}, "A.ZIP a\r\n",
     "A.ZIP old\x04\x1a\x01\r\nB.ZIP typed by hand\r\n\x1a",
     "A.ZIP a\x04\x1a\x01\r\nB.ZIP typed by hand\r\n"},
    {"a Ctrl-Z before the last line ends nothing either", {"/k"}, "A.ZIP a\r\n",
     "B.ZIP one\x1a\r\n\"" + kLongName + "\" two\r\n",
     "A.ZIP a\r\nB.ZIP one\x1a\r\n\"" + kLongName + "\" two\r\n"},
    {"/u keeps a name's path part", {"/u"}, "SUB\\A.TXT In a folder\r\n", "",
     kMark + "SUB\\A.TXT In a folder\r\n"},
    {"/m /u keeps a long name whole", {"/m", "/u"},
     kLongName.substr(0, 1) + "_very_long_name.txt First\r\n  second\r\n", "",
     kMark + "a_very_long_name.txt First second\r\n"},
    {"a name that is no file is never described", {"/k"},
     "NUL Nothing\r\nCON.TXT Nor this\r\nA.ZIP. Dot\r\nA.ZIP a\r\n",
     "AUX Old nothing\r\nLPT1.DOC Old\r\n", "A.ZIP a\r\n"},
};

TEST_F(ReadersEndToEnd, WhatKeepingKeepsAndDrops) {
  for (const KeepCase& c : kKeepCases) {
    SCOPED_TRACE(c.why);
    ScratchTree area;
    area.write("FILES.BBS", c.list);
    for (const std::string& name :
         {std::string("A.ZIP"), std::string("B.ZIP"), std::string("SUB/A.TXT"), kLongName,
          std::string("a_very_long_name.txt")})
      area.write(name, "");
    if (!c.old.empty())
      area.write("DESCRIPT.ION", c.old);
    RunResult result = runProgram(area.root(), c.switches);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(runOutputIn(area.root(), findingLine()), result.output);
    std::string name = c.old.empty() ? "descript.ion" : "DESCRIPT.ION";
    EXPECT_EQ(c.written, readBytes(area.path(name)));
  }
}

// An old entry whose path is too long to test (its name is over what a
// path of 79 characters holds after a 60-character directory) stays: only a
// file known to be gone loses its description.
TEST_F(ReadersEndToEnd, OldEntryWhosePathCantBeTestedStays) {
  std::string base = dosPathOf(tree.root());
  ASSERT_LT(base.size(), 58u) << "the scratch directory's path is too long for this test";
  std::string folder = std::string(58 - base.size(), 'D');
  std::string area = tree.makeDirectory(folder);
  ASSERT_EQ(60u, dosPathOf(area).size() + 1);  // with its final backslash
  tree.write(folder + "/FILES.BBS", "A.ZIP a\r\n");
  tree.write(folder + "/A.ZIP", "");
  const std::string longName = "a name too long for the path.txt";
  tree.write(folder + "/DESCRIPT.ION", "\"" + longName + "\" Typed in a file manager\r\n");
  RunResult result = runProgram(area, {"/k"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("A.ZIP a\r\n\"" + longName + "\" Typed in a file manager\r\n",
            readBytes(tree.path(folder + "/DESCRIPT.ION")));
}

// An old file with more entries than there is room for stays as it was,
// and the run says so: a failure, with exit status 2 and a line under /v.
TEST_F(ReadersEndToEnd, TooManyOldEntriesLeaveTheOldFile) {
  tree.write("FILES.BBS", "A.ZIP a\r\n");
  tree.write("A.ZIP", "");
  std::string many;
  for (int i = 0; i <= (1 << 18); ++i)
    many += "A\r\n";
  tree.write("descript.ion", many);
  const std::string path = dosPathOf(tree.root()) + "\\descript.ion";
  RunResult result = run({"/k"});
  EXPECT_EQ(2, result.status);
  EXPECT_EQ(runOutputIn(tree.root(), "\nToo many descriptions to keep in " + path +
                                         "; it stays as it was."),
            result.output);
  EXPECT_EQ(many, readBytes(tree.path("descript.ion")));

  result = run({"/k", "/v"});
  EXPECT_EQ(2, result.status);
  EXPECT_EQ(runOutputIn(tree.root(), "\nToo many descriptions to keep in " + path +
                                         "; it stays as it was.\n" + path +
                                         " holds too many descriptions to keep and was left "
                                         "as it was"),
            result.output);
  EXPECT_EQ(many, readBytes(tree.path("descript.ion")));
}

}  // namespace
