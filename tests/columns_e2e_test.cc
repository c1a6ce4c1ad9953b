// Size and date columns (/d) on real trees: small lists in the layouts of
// the BBS CD-ROMs, other BBS packages and archive indexes, and the real
// lists of 1992 to 1996, each with and without /d.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert_e2e_support.h"
#include "e2e_harness.h"

namespace {

struct Case {
  const char* why;
  std::vector<std::string> switches;
  std::string list;
  std::string written;  // DESCRIPT.ION
  std::string report;   // what /v says after the DESCRIPT.ION line, if anything
};

// A CD-ROM's list: a size and a date column, the text going on in lines
// indented by 34 blanks.
const std::string kCdRom =
    "1LINE14B.ZIP     55475  03-27-92  {THP}'s One Liners Door v1.4b (3-25-92) Door\r\n"
    "                                  designed to load in login, to let users add a\r\n"
    "4CAST104.ZIP    237011  12-05-93  No ID File Found For This Archive File.\r\n"
    "99V13.ZIP        84780  07-16-93  99 Year Conquest\r\n";
// Another BBS package's: date, time and a size in bytes, the text on the
// lines after it.
const std::string kPackage =
    "2all.zip  12/15/2010 06:34 PM  11258 Bytes\r\n"
    "                                 2all v1.00\r\n"
    "3all.zip  12/16/2010 11:02 AM  512 Bytes\r\n"
    "                                 > 3all, the next one\r\n"
    "                                 > in two lines\r\n"
    "4all.zip  01/02/2011 09:00 AM  77 Bytes\r\n";
// An archive index: a size and the date as six digits.
const std::string kIndex =
    "CMOS14.ZIP 5965 920817 Saves/restores CMOS settings\r\n"
    "DISKED.ZIP 40211 930102 Disk editor\r\n"
    "ZAP.ZIP 977 911231 Zaps a file\r\n"
    "KAYPRO.ZIP 256K RAM upgrade for the Kaypro\r\n";

// Titles that mostly begin with a number: no size column.
const std::string kTitles =
    "ROW.ZIP 3 in a row\r\n"
    "DWARFS.ZIP 7 dwarfs\r\n"
    "LIVES.ZIP 9 lives\r\n"
    "TOOLS.ZIP 101 tools\r\n";
// A European list: sizes grouped by dots, dates day first.
const std::string kEuropean =
    "EDITOR.ZIP  1.234.567  27.03.1994  Kleiner Editor\r\n"
    "GAME.ARJ       12.345  01.12.93    Weltraumspiel\r\n"
    "TOOLS.LZH         999  31.01.1994  Werkzeuge\r\n";
// A listing's: sizes by commas or with a unit, dates with months' names.
const std::string kListing =
    "ZAP.ZIP     1,234 Mar 27 1994  Zaps a file\r\n"
    "DISKED.ZIP  120kb Jan  3 1995  Disk editor\r\n"
    "CMOS14.ZIP   1.2M 27-Mar-94    Saves/restores CMOS settings\r\n";

const Case kCases[] = {
    {"a CD-ROM's list as it was", {}, kCdRom,
     "1LINE14B.ZIP 55475  03-27-92  {THP}'s One Liners Door v1.4b (3-25-92) Door\r\n"
     "4CAST104.ZIP 237011  12-05-93  No ID File Found For This Archive File.\r\n"
     "99V13.ZIP 84780  07-16-93  99 Year Conquest\r\n",
     ""},
    {"a CD-ROM's list, /d", {"/d", "/v"}, kCdRom,
     "1LINE14B.ZIP {THP}'s One Liners Door v1.4b (3-25-92) Door\r\n"
     "4CAST104.ZIP No ID File Found For This Archive File.\r\n"
     "99V13.ZIP 99 Year Conquest\r\n",
     "\nsizes and dates dropped from 3 descriptions\n"
     "1 list line passed over: 1 line beginning with a blank"},
    {"a CD-ROM's list, /m /d", {"/m", "/d"}, kCdRom,
     "1LINE14B.ZIP {THP}'s One Liners Door v1.4b (3-25-92) Door designed to load in login, to "
     "let users add a\r\n"
     "4CAST104.ZIP No ID File Found For This Archive File.\r\n"
     "99V13.ZIP 99 Year Conquest\r\n",
     ""},
    {"a package's list, /m: > continues", {"/m"}, kPackage,
     "2all.zip 12/15/2010 06:34 PM  11258 Bytes 2all v1.00\r\n"
     "3all.zip 12/16/2010 11:02 AM  512 Bytes 3all, the next one in two lines\r\n"
     "4all.zip 01/02/2011 09:00 AM  77 Bytes\r\n",
     ""},
    {"a package's list, /m /d: the text alone", {"/m", "/d", "/v"}, kPackage,
     "2all.zip 2all v1.00\r\n"
     "3all.zip 3all, the next one in two lines\r\n"
     "4all.zip \r\n",
     "\ndates, times and sizes dropped from 3 descriptions"},
    {"a package's list, /d without /m: empty descriptions", {"/d"}, kPackage,
     "2all.zip \r\n3all.zip \r\n4all.zip \r\n", ""},
    {"an archive index, /d: a number in the text stays", {"/d", "/v"}, kIndex,
     "CMOS14.ZIP Saves/restores CMOS settings\r\n"
     "DISKED.ZIP Disk editor\r\n"
     "ZAP.ZIP Zaps a file\r\n"
     "KAYPRO.ZIP 256K RAM upgrade for the Kaypro\r\n",
     "\nsizes and dates dropped from 3 descriptions"},
    {"one list line with columns: too few", {"/d", "/v"},
     "EDITOR.ZIP 12345 03-27-92 Small text editor\r\nGAME.ARJ /t Space game\r\n",
     "EDITOR.ZIP 12345 03-27-92 Small text editor\r\nGAME.ARJ Space game\r\n", ""},
    {"designators and counters around the columns", {"/d", "/s", "/v"},
     "EDITOR.ZIP /t 12345 03-27-92 [03] Small text editor\r\n"
     "GAME.ARJ /tb  2048 01-01-93 [10] Space game\r\n"
     "TOOLS.LZH 999 12-31-92 Tools\r\n"
     "MISSING.ZIP 1 01-01-93 Not here\r\n",
     "EDITOR.ZIP Small text editor\r\nGAME.ARJ Space game\r\nTOOLS.LZH Tools\r\n",
     "\nsizes and dates dropped from 3 descriptions\n"
     "1 list line passed over: 1 name not found"},
    {"titles that begin with a number, /d: each keeps it", {"/d", "/v"}, kTitles, kTitles, ""},
    {"a European list, /d", {"/d", "/v"}, kEuropean,
     "EDITOR.ZIP Kleiner Editor\r\nGAME.ARJ Weltraumspiel\r\nTOOLS.LZH Werkzeuge\r\n",
     "\nsizes and dates dropped from 3 descriptions"},
    {"a listing's sizes and dates, /d", {"/d", "/v"}, kListing,
     "ZAP.ZIP Zaps a file\r\nDISKED.ZIP Disk editor\r\n"
     "CMOS14.ZIP Saves/restores CMOS settings\r\n",
     "\nsizes and dates dropped from 3 descriptions"},
};

TEST(ColumnsEndToEnd, ListLayouts) {
  const char* const kFiles[] = {"1LINE14B.ZIP", "4CAST104.ZIP", "99V13.ZIP", "2all.zip",
                                "3all.zip",     "4all.zip",     "CMOS14.ZIP", "DISKED.ZIP",
                                "ZAP.ZIP",      "KAYPRO.ZIP",   "EDITOR.ZIP", "GAME.ARJ",
                                "TOOLS.LZH",    "ROW.ZIP",      "DWARFS.ZIP", "LIVES.ZIP",
                                "TOOLS.ZIP"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ScratchTree tree;
    tree.write("FILES.BBS", c.list);
    for (const char* name : kFiles)
      tree.write(name, "");
    RunResult run = runProgram(tree.root(), c.switches);
    EXPECT_EQ(0, run.status);
    std::string conversion = findingLine();
    bool verbose = false;
    for (const std::string& s : c.switches)
      verbose = verbose || s == "/v";
    if (verbose) {
      int lines = 0;
      for (size_t at = c.written.find('\n'); at != std::string::npos;
           at = c.written.find('\n', at + 1))
        ++lines;
      conversion += "\n" + std::to_string(lines) + " descriptions written to " +
                    dosPathOf(tree.root()) + "\\descript.ion" + c.report;
    }
    EXPECT_EQ(runOutputIn(tree.root(), conversion), run.output);
    EXPECT_EQ(c.written, readBytes(tree.path("descript.ion")));
    EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
    EXPECT_EQ(c.list, readBytes(tree.path("FILES.BBS")));
  }
}

// ---- The real lists

struct RealList {
  const char* file;
  int entries;      // lines that begin with a file name
  bool hasColumns;  // a size and a date before the text
};

const RealList kRealLists[] = {
    {"night_owl_7-1992.bbs", 104, false},
    {"expanding_your_bbs-david_wolfe-1995.bbs", 255, true},
    {"gus_archive-toastednet_org.bbs", 48, false},
    {"project_gutenberg_cdrom-walnut_creek-1994.bbs", 25, false},
    {"aminet_amiga_cdrom-walnut_creek.bbs", 72, false},
};

// The list's lines as read: up to a Ctrl-Z, carriage returns dropped.
std::vector<std::string> listLines(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The names that the list's lines begin with, each to be made an empty file.
std::set<std::string> listedNames(const std::vector<std::string>& lines) {
  std::set<std::string> names;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || (line.size() > 1 && line[1] == ':'))
      continue;
    std::string name = line.substr(0, line.find_first_of(" \t"));
    if (name.size() <= 12 && name.find_first_of("/\\") == std::string::npos)
      names.insert(name);
  }
  return names;
}

int countLines(const std::string& text) {
  int n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

class RealListsEndToEnd : public ::testing::TestWithParam<RealList> {
 protected:
  void SetUp() override {
    std::string folder = realDataDirectory() + "/lists";
    NEED_REAL_DATA(folder, GetParam().file);
    list = readBytes(folder + "/" + GetParam().file);
    ASSERT_FALSE(list.empty());
    tree.write("FILES.BBS", list);
    for (const std::string& name : listedNames(listLines(list)))
      tree.write(name, "");
  }

  // DESCRIPT.ION after a run with `switches`, and the run's output.
  std::string convert(const std::vector<std::string>& switches, std::string* output = nullptr) {
    RunResult run = runProgram(tree.root(), switches);
    EXPECT_EQ(0, run.status);
    if (output)
      *output = run.output;
    EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
    return readBytes(tree.path("descript.ion"));
  }

  std::string list;
  ScratchTree tree;
};

TEST_P(RealListsEndToEnd, WithAndWithoutD) {
  const RealList& real = GetParam();
  std::string plainOutput;
  std::string droppedOutput;
  std::string plain = convert({}, &plainOutput);
  std::string dropped = convert({"/d"}, &droppedOutput);
  std::string merged = convert({"/m"});
  std::string both = convert({"/m", "/d"});
  EXPECT_EQ(real.entries, countLines(merged));
  EXPECT_EQ(plainOutput, droppedOutput);
  if (!real.hasColumns) {
    // Nothing to drop: /d changes no byte.
    EXPECT_EQ(plain, dropped);
    EXPECT_EQ(merged, both);
    std::string verbose;
    convert({"/m", "/d", "/v"}, &verbose);
    EXPECT_EQ(std::string::npos, verbose.find("dropped")) << verbose;
    return;
  }
  // Every entry line holds its name, blanks, a size, blanks, a date and
  // two blanks, and the text from column 35 on; the lines after it go on
  // in column 35 too.  Read that way, the list gives each description.
  // An entry without such lines is written as read, trailing blanks too;
  // a joined description is cut to the 511 characters that 4DOS reads.
  std::string expectedFirst;
  std::string expectedJoined;
  std::string pending;
  std::string asRead;
  bool continued = false;
  auto finish = [&]() {
    if (!pending.empty())
      expectedJoined += (continued ? pending.substr(0, pending.find(' ') + 1 + 511) : asRead) +
                        "\r\n";
  };
  for (const std::string& line : listLines(list)) {
    if (line.empty())
      continue;
    std::string text = line.size() > 34 ? line.substr(34) : "";
    std::string trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
    if (line[0] != ' ') {
      finish();
      std::string name = line.substr(0, line.find(' '));
      asRead = name + " " + text;
      expectedFirst += asRead + "\r\n";
      pending = name + " " + trimmed;
      continued = false;
    } else {
      continued = true;
      if (!trimmed.empty())
        pending += " " + trimmed;
    }
  }
  finish();
  EXPECT_EQ(expectedFirst, dropped);
  EXPECT_EQ(expectedJoined, both);
  EXPECT_EQ(0u, both.find("1LINE14B.ZIP {THP}'s One Liners Door v1.4b (3-25-92) Door designed"));
  EXPECT_NE(std::string::npos, both.find("\r\n99V13.ZIP 99 Year Conquest"));
  EXPECT_EQ(0u, plain.find("1LINE14B.ZIP 55475  03-27-92  {THP}'s One Liners Door"));

  std::string verbose;
  convert({"/m", "/d", "/v"}, &verbose);
  EXPECT_NE(std::string::npos,
            verbose.find(consoleText("\n255 descriptions written to " + dosPathOf(tree.root()) +
                                     "\\descript.ion\nsizes and dates dropped from 255 "
                                     "descriptions\n")))
      << verbose;
}

std::string listName(const ::testing::TestParamInfo<RealList>& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      c = '_';
  return name.substr(0, name.find("_bbs"));
}

INSTANTIATE_TEST_SUITE_P(Lists, RealListsEndToEnd, ::testing::ValuesIn(kRealLists), listName);

}  // namespace
