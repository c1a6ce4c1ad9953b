// FILES.BBS lines and the DESCRIPT.ION lines they become, each run through
// the program in a scratch directory and checked byte for byte on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "convert_e2e_support.h"
#include "e2e_harness.h"

namespace {

struct LineCase {
  std::string list;                 // FILES.BBS as stored (CR LF line ends)
  std::vector<std::string> switches;
  std::vector<std::string> files;   // what else the directory holds
  std::string written;              // DESCRIPT.ION as stored; "" for none
  const char* why;
};

// Test names show why the row is there; a failure shows the bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.why;
}

void expectConversion(const LineCase& c) {
  SCOPED_TRACE("list: " + c.list);
  ScratchTree tree;
  tree.write("FILES.BBS", c.list);
  for (const std::string& name : c.files)
    tree.write(name, "");

  RunResult run = runProgram(tree.root(), c.switches);

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
  std::string descriptIon = tree.path("descript.ion");
  if (c.written.empty()) {
    EXPECT_FALSE(fileExists(descriptIon));
  } else {
    EXPECT_EQ(c.written, readBytes(descriptIon));
    EXPECT_EQ(2, dosAttributeBits(descriptIon));
    EXPECT_EQ(newFileMode(), fileMode(descriptIon));
  }
  // Nothing else is left behind: no temporary file, no second list.
  std::vector<std::string> left = c.files;
  left.push_back("FILES.BBS");
  if (!c.written.empty())
    left.push_back("descript.ion");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, listDirectory(tree.root()));
}

const std::vector<std::string> kDefault;
const std::vector<std::string> kAnySettings = {"/n", "/s", "/l"};

// The worked lines of the conversion, one row each.  "Any settings" rows run
// twice: with the initial settings and with every switch that could change
// the outcome.
const LineCase kWorkedLines[] = {
    {"EDITOR.ZIP  [03] Small text editor\r\n", kDefault, {"EDITOR.ZIP"},
     "EDITOR.ZIP [03] Small text editor\r\n", "the two spaces after the name become one"},
    {"EDITOR.ZIP  [03] Small text editor\r\n", {"/s"}, {"EDITOR.ZIP"},
     "EDITOR.ZIP Small text editor\r\n", "the counter and the space after it are not written"},
    {"EDITOR.ZIP {07} Small text editor\r\n", {"/s", "/c{"}, {"EDITOR.ZIP"},
     "EDITOR.ZIP Small text editor\r\n", "counter closed by }"},
    {"GAME.ARJ /t Space game\r\n", kDefault, {"GAME.ARJ"}, "GAME.ARJ Space game\r\n",
     "the designator and one space dropped"},
    {"GAME.ARJ /t Space game\r\n", {"/l"}, {"GAME.ARJ"}, "GAME.ARJ /t Space game\r\n",
     "designators kept"},
    {"GAME.ARJ /tb  [10] Space game\r\n", kDefault, {"GAME.ARJ"},
     "GAME.ARJ  [10] Space game\r\n", "one space goes with the designator"},
    {"GAME.ARJ /tb  [10] Space game\r\n", {"/s"}, {"GAME.ARJ"}, "GAME.ARJ Space game\r\n",
     "designator and counter dropped"},
    {"GAME.ARJ /t [10] Space game\r\n", {"/s", "/l"}, {"GAME.ARJ"}, "GAME.ARJ Space game\r\n",
     "a kept designator before the bracket goes with the counter"},
    {"SPARE.ZIP /x Spare parts\r\n", kDefault, {"SPARE.ZIP"}, "SPARE.ZIP Spare parts\r\n",
     "any word that begins with /"},
    {"SPARE.ZIP Spare parts /t\r\n", kDefault, {"SPARE.ZIP"}, "SPARE.ZIP Spare parts /t\r\n",
     "not directly after the name"},
    {"TOOLS.LZH Version 2 [beta] notes\r\n", {"/s"}, {"TOOLS.LZH"}, "TOOLS.LZH notes\r\n",
     "everything up to the first closing bracket and the space after it"},
    {"README.TXT      Read me first  \r\n", kDefault, {"README.TXT"},
     "README.TXT Read me first  \r\n", "spaces inside and at the end stay"},
    {"MISSING.ZIP Not here\r\n", kDefault, {}, "", "existence test"},
    {"MISSING.ZIP Not here\r\n", {"/n"}, {}, "MISSING.ZIP Not here\r\n", "no test is made"},
    {"------ New uploads ------\r\n", kDefault, {}, "", "no file of that name"},
    {"------ New uploads ------\r\n", {"/n"}, {}, "------ New uploads ------\r\n",
     "the first word is taken as a name"},
    {"\r\n", kDefault, {}, "", "an empty line"},
    {"\r\n", kAnySettings, {}, "", "an empty line, whatever the settings"},
    {"   (continued)\r\n", kDefault, {}, "", "a line that begins with a space"},
    {"   (continued)\r\n", kAnySettings, {}, "", "a space first, whatever the settings"},
    {"C:\\UTIL\\EDITOR.ZIP Editor\r\n", kDefault, {"EDITOR.ZIP"}, "", "second character :"},
    {"C:\\UTIL\\EDITOR.ZIP Editor\r\n", kAnySettings, {"EDITOR.ZIP"}, "",
     "second character :, whatever the settings"},
    // Names short enough for the name rule: only the : rule passes them over.
    {"C:EDIT.ZIP Editor\r\n", {"/n"}, {}, "", "second character :, no existence test"},
    {"A:B.ZIP Editor\r\nB.ZIP b\r\n", kDefault, {"A:B.ZIP", "B.ZIP"}, "B.ZIP b\r\n",
     "second character :, a file of that name there"},
    {"AB:C.ZIP Editor\r\n", {"/n"}, {}, "AB:C.ZIP Editor\r\n",
     "a : anywhere else is part of the name"},
    {"LAST.ZIP Final entry", kDefault, {"LAST.ZIP"}, "LAST.ZIP Final entry",
     "a last line without a line end"},
    {"LAST.ZIP ", kDefault, {"LAST.ZIP"}, "LAST.ZIP ", "nothing copied into the description"},
};

std::string repeat(char c, size_t count) {
  return std::string(count, c);
}

// "LONG.ZIP " and 245 more characters make a line of 254 before its end.
const std::string kLongHead = "LONG.ZIP " + repeat('a', 245);

// Lines whose handling the program settles where a plain reading of the
// rules would lose a line end, run two entries together, or store past a
// field.
const LineCase kMendedLines[] = {
    {kLongHead + "\r\nNEXT.ZIP n\r\n", kDefault, {"LONG.ZIP", "NEXT.ZIP"},
     kLongHead + "\r\nNEXT.ZIP n\r\n", "254 characters and the line end are read whole"},
    {kLongHead + "b\r\nNEXT.ZIP n\r\n", kDefault, {"LONG.ZIP", "NEXT.ZIP"},
     kLongHead + "\r\nNEXT.ZIP n\r\n", "255 characters: cut to 254 and the line end"},
    {kLongHead + "bTAIL.ZIP " + repeat('t', 600) + "\r\nNEXT.ZIP n\r\n", kDefault,
     {"LONG.ZIP", "NEXT.ZIP", "TAIL.ZIP"}, kLongHead + "\r\nNEXT.ZIP n\r\n",
     "the rest of a long line is never read as a line of its own"},
    {kLongHead + "bTAIL.ZIP rest", kDefault, {"LONG.ZIP", "TAIL.ZIP"}, kLongHead,
     "a long last line without a line end is cut to 254"},
    {kLongHead + "b", kDefault, {"LONG.ZIP"}, kLongHead,
     "a last line of 255 characters is cut to 254 like any other"},
    {"ABCDEFGH.ZIP twelve\r\nABCDEFGHI.ZIP thirteen\r\n", kDefault,
     {"ABCDEFGH.ZIP", "ABCDEFGHI.ZIP"}, "ABCDEFGH.ZIP twelve\r\n",
     "a first word of more than 12 characters is passed over, never cut"},
    {"-------------------- rule --------------------\r\nA.ZIP a\r\n", {"/n"}, {},
     "A.ZIP a\r\n", "a ruler is passed over without the existence test too"},
    {"ALONE.ZIP\r\nA.ZIP a\r\nALONE.ZIP", kDefault, {"ALONE.ZIP", "A.ZIP"}, "A.ZIP a\r\n",
     "a line with no space after its name is passed over"},
    {"ALONE.ZIP\r\n", {"/n"}, {}, "", "no space after the name, without the existence test"},
    {"GAME.ARJ /t\r\nA.ZIP a\r\n", kDefault, {"GAME.ARJ", "A.ZIP"}, "GAME.ARJ \r\nA.ZIP a\r\n",
     "a designator to the end of the line leaves an empty description and its line end"},
    {"GAME.ARJ    /tb", kDefault, {"GAME.ARJ"}, "GAME.ARJ ",
     "a designator that ends the list leaves an empty description"},
    {"EDITOR.ZIP Small editor\r\nA.ZIP a\r\n", {"/s"}, {"EDITOR.ZIP", "A.ZIP"},
     "EDITOR.ZIP Small editor\r\nA.ZIP a\r\n", "with /s, no counter: written whole"},
    {"EDITOR.ZIP [03]\r\nA.ZIP a\r\n", {"/s"}, {"EDITOR.ZIP", "A.ZIP"},
     "EDITOR.ZIP \r\nA.ZIP a\r\n", "a counter with nothing after it keeps the line end"},
    {"EDITOR.ZIP [03] \r\nA.ZIP a\r\n", {"/s"}, {"EDITOR.ZIP", "A.ZIP"},
     "EDITOR.ZIP \r\nA.ZIP a\r\n", "a counter and one space, then the line end"},
    {"EDITOR.ZIP (03)", {"/s", "/c("}, {"EDITOR.ZIP"}, "EDITOR.ZIP ",
     "a counter ending the list: nothing after the name's space"},
    // A tab is a blank like a space: after the name, around a designator,
    // and first on a line; inside a description it stays.
    {"A.ZIP Tab\tinside\r\nB\tC.ZIP a tab ends the name\r\n", {"/n"}, {},
     "A.ZIP Tab\tinside\r\nB C.ZIP a tab ends the name\r\n", "a tab ends the name"},
    {"EDITOR.ZIP\t\t[03] Small editor\r\nGAME.ARJ\t/t\tSpace game\r\n", kDefault,
     {"EDITOR.ZIP", "GAME.ARJ"}, "EDITOR.ZIP [03] Small editor\r\nGAME.ARJ Space game\r\n",
     "tabs after the name and the designator"},
    {"EDITOR.ZIP\t[03]\tSmall editor\r\n", {"/s"}, {"EDITOR.ZIP"},
     "EDITOR.ZIP Small editor\r\n", "a tab after a counter goes with it"},
    {"\tEDITOR.ZIP indented with a tab\r\n", kAnySettings, {"EDITOR.ZIP"}, "",
     "a line that begins with a tab"},
};

// Names that are no file on some host are never described, though the
// disk here holds something of that name: every host describes the same
// files.  With /n nothing is tested, and the list is written as it stands.
const LineCase kNoFileLines[] = {
    {"NUL Nothing\r\nA.ZIP a\r\n", kDefault, {"NUL", "A.ZIP"}, "A.ZIP a\r\n", "a device"},
    {"con.txt Console\r\nLpt1 Printer\r\nCLOCK$ Clock\r\nA.ZIP a\r\n", kDefault,
     {"con.txt", "Lpt1", "CLOCK$", "A.ZIP"}, "A.ZIP a\r\n", "devices with an extension, any case"},
    {"README. Read me\r\nA.ZIP a\r\n", kDefault, {"README.", "README", "A.ZIP"},
     "A.ZIP a\r\n", "a trailing dot"},
    {". The directory\r\n.. Its parent\r\nA.ZIP a\r\n", kDefault, {"A.ZIP"},
     "A.ZIP a\r\n", "the directory itself and its parent"},
    {"NUL Nothing\r\n", {"/n"}, {}, "NUL Nothing\r\n", "with /n nothing is tested"},
    {"COM10 Not a port\r\nNULL Not a device\r\n", kDefault, {"COM10", "NULL"},
     "COM10 Not a port\r\nNULL Not a device\r\n", "names that only look like devices"},
    {"A*B.ZIP Star\r\nGAM?.ARJ Query\r\nA<B.TXT Less\r\nA>B.TXT More\r\nA|B.TXT Bar\r\n"
     "A\"B.TXT Quote\r\nA\x01" "B.TXT Control\r\nA.ZIP a\r\n",
     kDefault, {"A*B.ZIP", "GAM?.ARJ", "A<B.TXT", "A>B.TXT", "A|B.TXT", "A\"B.TXT", "A\x01" "B.TXT",
                "A.ZIP"},
     "A.ZIP a\r\n", "characters that no Windows or MS-DOS name holds"},
    {"A*B.ZIP Star\r\n", {"/n"}, {}, "A*B.ZIP Star\r\n", "a wildcard with /n: nothing is tested"},
    {"A+B.ZIP Plus\r\nA[1].ZIP Brackets\r\n", kDefault, {"A+B.ZIP", "A[1].ZIP"},
     "A+B.ZIP Plus\r\nA[1].ZIP Brackets\r\n", "characters that Windows takes in a name"},
};

class ListLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListLine, BecomesItsDescriptIonLine) {
  expectConversion(GetParam());
}

INSTANTIATE_TEST_SUITE_P(WorkedLines, ListLine, ::testing::ValuesIn(kWorkedLines));
INSTANTIATE_TEST_SUITE_P(MendedLines, ListLine, ::testing::ValuesIn(kMendedLines));
INSTANTIATE_TEST_SUITE_P(NoFileNames, ListLine, ::testing::ValuesIn(kNoFileLines));

}  // namespace
