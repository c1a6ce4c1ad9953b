// Size and date columns (/d): what a column may be, what a whole list is
// decided to have, and what each entry line keeps of its description.
#include "convert/columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/line_rule.h"
#include "convert/list_columns.h"
#include "memory_host.h"

namespace {

const char kListPath[] = "C:\\AREA\\FILES.BBS";

std::string describeRun(const ColumnRun& run) {
  static const char* const kNames[] = {"date", "time", "size"};
  std::string text;
  for (int i = 0; i < run.count; ++i)
    text += std::string(i ? " " : "") + kNames[run.kinds[i]];
  return text.empty() ? "none" : text;
}

// The run that a list of three lines with this description decides on.
std::string runOfThree(const std::string& description) {
  ColumnTally tally;
  startTally(&tally);
  for (int i = 0; i < 3; ++i)
    tallyDescription(&tally, {description.data(), static_cast<int>(description.size())});
  return describeRun(decideColumns(tally));
}

struct KindCase {
  std::string description;
  const char* run;
};

const KindCase kKinds[] = {
    // Sizes: digits, with a unit directly after them or after one blank.
    {"55475  text\n", "size"},
    {"190K RAMdisk\n", "size"},
    {"12KB text\n", "size"},
    {"3k text\n", "size"},
    {"2M text\n", "size"},
    {"2MB text\n", "size"},
    {"512B text\n", "size"},
    {"11258 Bytes\n", "size"},
    {"11258 bytes text\n", "size"},
    {"190 K text\n", "size"},
    {"190\tKB text\n", "size"},
    {"190  K text\n", "size"},  // two blanks: the K is not its unit, nor a column
    {"190Kb text\n", "none"},
    {"190KBytes text\n", "none"},
    {"12345, text\n", "none"},
    {"12345", "size"},
    // Dates, with their month and day in range.
    {"03-27-92 text\n", "date"},
    {"03/27/92 text\n", "date"},
    {"03-27-1992 text\n", "date"},
    {"03/27/1992 text\n", "date"},
    {"92-03-27 text\n", "date"},
    {"1992-03-27 text\n", "date"},
    {"920327 text\n", "date"},  // six digits are a size and a date: the date wins a tie
    {"13-27-92 text\n", "none"},
    {"03-32-92 text\n", "none"},
    {"00-10-92 text\n", "none"},
    {"3-25-92 text\n", "none"},
    {"03-27/92 text\n", "none"},
    {"92/03/27 text\n", "none"},
    {"1992/03/27 text\n", "none"},
    {"03-27-992 text\n", "none"},
    {"921327 text\n", "size"},  // no month 13: a size alone
    {"03-27-92, text\n", "none"},
    // Times, with AM or PM directly after them or after one blank.
    {"06:34 text\n", "time"},
    {"06:34:59 text\n", "time"},
    {"06:34 PM text\n", "time"},
    {"06:34pm text\n", "time"},
    {"23:59 text\n", "time"},
    {"24:00 text\n", "none"},
    {"06:60 text\n", "none"},
    {"6:34 text\n", "none"},
    {"06:34:5 text\n", "none"},
    // Runs of them, as the lists give them; three at most are looked at.
    {"55475  03-27-92  text\n", "size date"},
    {"12/15/2010 06:34 PM  11258 Bytes\n", "date time size"},
    {"5965 920817 Saves/restores CMOS settings\n", "size date"},
    {"1 2 3 4 text\n", "size size size"},
    {"\t 55475\t03-27-92\ttext\n", "size date"},
    // Text.
    {"Small editor\n", "none"},
    {"[03] 55475 03-27-92 text\n", "none"},
    {"\n", "none"},
};

TEST(Columns, KindsOfColumn) {
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(c.run, runOfThree(c.description));
  }
}

struct ListCase {
  const char* why;
  const char* switches;  // s: strip counters, l: leave designators
  std::vector<std::string> lines;
  const char* run;
  std::vector<std::string> descriptions;  // of the entry lines, in order
};

const ListCase kLists[] = {
    {"size and date on every line",
     "",
     {"1LINE14B.ZIP     55475  03-27-92  {THP}'s One Liners Door\n",
      "                                  designed to load in login\n",
      "4CAST104.ZIP    237011  12-05-93  No ID File Found\n",
      "99V13.ZIP  84780  07-16-93  99 Year Conquest\n"},
     "size date",
     {"{THP}'s One Liners Door\n", "No ID File Found\n", "99 Year Conquest\n"}},
    {"date, time and size alone: empty first pieces",
     "",
     {"2all.zip  12/15/2010 06:34 PM  11258 Bytes\n", "                 2all v1.00\n",
      "3all.zip  12/16/2010 11:02 AM  512 Bytes  \n", "4all.zip  01/02/2011 09:00 AM  7 bytes"},
     "date time size",
     {"\n", "\n", ""}},
    {"an archive index: a size and six digits",
     "",
     {"CMOS14.ZIP 5965 920817 Saves/restores CMOS settings\n",
      "DISKED.ZIP 40211 930102 Disk editor\n", "ZAP.ZIP 977 911231 Zaps a file\n"},
     "size date",
     {"Saves/restores CMOS settings\n", "Disk editor\n", "Zaps a file\n"}},
    {"a number in a list of text keeps it",
     "",
     {"KAYPRO.ZIP 256K RAM upgrade for the Kaypro\n", "RAMDISK.ZIP 190K RAMdisk\n",
      "EDITOR.ZIP Small text editor\n", "GAME.ARJ Space game\n", "TOOLS.LZH Disk tools\n"},
     "none",
     {"256K RAM upgrade for the Kaypro\n", "190K RAMdisk\n", "Small text editor\n",
      "Space game\n", "Disk tools\n"}},
    {"three of four lines: dropped where they are",
     "",
     {"A.ZIP 100 01-02-93 a\n", "B.ZIP 200 01-02-93 b\n", "C.ZIP 300 01-02-93 c\n",
      "D.ZIP Text alone\n"},
     "size date",
     {"a\n", "b\n", "c\n", "Text alone\n"}},
    {"two of three lines: too few",
     "",
     {"A.ZIP 100 01-02-93 a\n", "B.ZIP 200 01-02-93 b\n", "D.ZIP Text alone\n"},
     "none",
     {"100 01-02-93 a\n", "200 01-02-93 b\n", "Text alone\n"}},
    {"five of seven lines: under three quarters",
     "",
     {"A.ZIP 1 01-02-93 a\n", "B.ZIP 2 01-02-93 b\n", "C.ZIP 3 01-02-93 c\n",
      "D.ZIP 4 01-02-93 d\n", "E.ZIP 5 01-02-93 e\n", "F.ZIP f\n", "G.ZIP g\n"},
     "none",
     {"1 01-02-93 a\n", "2 01-02-93 b\n", "3 01-02-93 c\n", "4 01-02-93 d\n", "5 01-02-93 e\n",
      "f\n", "g\n"}},
    {"six of eight lines: three quarters",
     "",
     {"A.ZIP 1 01-02-93 a\n", "B.ZIP 2 01-02-93 b\n", "C.ZIP 3 01-02-93 c\n",
      "D.ZIP 4 01-02-93 d\n", "E.ZIP 5 01-02-93 e\n", "F.ZIP 6 01-02-93 f\n", "G.ZIP g\n",
      "H.ZIP h\n"},
     "size date",
     {"a\n", "b\n", "c\n", "d\n", "e\n", "f\n", "g\n", "h\n"}},
    {"lines without a description and other lines count for nothing",
     "",
     {"A.ZIP 1 01-02-93 a\n", "B.ZIP 2 01-02-93 b\n", "C.ZIP 3 01-02-93 c\n", "D.ZIP   \n",
      "E.ZIP /t\n", "NAME_TOO_LONG.ZIP text\n", " indented 2 01-02-93\n", "\n",
      "--- a heading ---\n"},
     "size date",
     {"a\n", "b\n", "c\n", "\n", "\n", "a heading ---\n"}},
    {"the longest run that three quarters share",
     "",
     {"A.ZIP 1 01-02-93 a\n", "B.ZIP 2 01-02-93 b\n", "C.ZIP 3 01-02-93 c\n", "D.ZIP 4 d\n"},
     "size date",
     {"a\n", "b\n", "c\n", "4 d\n"}},
    {"sizes alone, and a line that does not begin with one",
     "",
     {"A.ZIP 1K a\n", "B.ZIP 2K b\n", "C.ZIP 3K c\n", "D.ZIP 4 KB 01-02-93 d\n", "E.ZIP e\n"},
     "size",
     {"a\n", "b\n", "c\n", "01-02-93 d\n", "e\n"}},
    {"once per line",
     "",
     {"A.ZIP 1 01-02-93 2 01-02-93 a\n", "B.ZIP 2 01-02-93 b\n", "C.ZIP 3 01-02-93 c\n"},
     "size date",
     {"2 01-02-93 a\n", "b\n", "c\n"}},
    {"a designator before the columns goes first",
     "",
     {"A.ZIP /t 1 01-02-93 a\n", "B.ZIP /b  2 01-02-93 b\n", "C.ZIP /tb\t3 01-02-93 c\n"},
     "size date",
     {"a\n", "b\n", "c\n"}},
    {"a designator left in hides the columns after it",
     "l",
     {"A.ZIP /t 1 01-02-93 a\n", "B.ZIP 2 01-02-93 b\n", "C.ZIP 3 01-02-93 c\n",
      "D.ZIP 4 01-02-93 d\n"},
     "size date",
     {"/t 1 01-02-93 a\n", "b\n", "c\n", "d\n"}},
    {"a counter after the columns stays",
     "",
     {"A.ZIP 1 01-02-93 [03] a\n", "B.ZIP 2 01-02-93 [10] b\n", "C.ZIP 3 01-02-93 c\n"},
     "size date",
     {"[03] a\n", "[10] b\n", "c\n"}},
    {"a counter after the columns, stripped",
     "s",
     {"A.ZIP 1 01-02-93 [03] a\n", "B.ZIP 2 01-02-93 [10] 99 b\n", "C.ZIP 3 01-02-93 c\n"},
     "size date",
     {"a\n", "99 b\n", "c\n"}},
    {"a counter before them: not columns",
     "s",
     {"A.ZIP [03] 1 01-02-93 a\n", "B.ZIP [10] 2 01-02-93 b\n", "C.ZIP [0] 3 01-02-93 c\n"},
     "none",
     {"1 01-02-93 a\n", "2 01-02-93 b\n", "3 01-02-93 c\n"}},
    {"sizes and dates mixed: none shared by three quarters",
     "",
     {"A.ZIP 1 a\n", "B.ZIP 2 b\n", "C.ZIP 01-02-93 c\n", "D.ZIP 01-02-93 d\n"},
     "none",
     {"1 a\n", "2 b\n", "01-02-93 c\n", "01-02-93 d\n"}},
};

TEST(Columns, DecidedOncePerList) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.why);
    RunSettings settings;
    const std::string switches = c.switches;
    settings.stripCounters = switches.find('s') != std::string::npos;
    settings.stripDesignators = switches.find('l') == std::string::npos;
    settings.dropColumns = true;
    std::string list;
    for (const std::string& line : c.lines)
      list += line;
    MemoryHost host;
    host.addFile(kListPath, list);
    ColumnRun run;
    {
      HostInUse use(&host);
      ASSERT_TRUE(decideListColumns(kListPath, settings, &run));
    }
    EXPECT_EQ(c.run, describeRun(run));
    std::vector<std::string> descriptions;
    for (const std::string& line : c.lines) {
      LineEntry entry;
      TextSpan span = {line.data(), static_cast<int>(line.size())};
      if (parseListLine(span, settings, &entry, &run) != kLineEntry)
        continue;
      std::string description(entry.description.data, entry.description.length);
      descriptions.push_back(description);
      // Only a line that lost columns says so (before its counter goes).
      RunSettings counted = settings;
      counted.stripCounters = false;
      LineEntry plain;
      LineEntry dropped;
      parseListLine(span, counted, &plain);
      parseListLine(span, counted, &dropped, &run);
      EXPECT_EQ(plain.description.length != dropped.description.length, entry.columnsDropped)
          << line;
    }
    EXPECT_EQ(c.descriptions, descriptions);
  }
}

// A list that can't be read to its end decides nothing; one that can't be
// opened has no columns, and its conversion says why.
TEST(Columns, UnreadableListDecidesNothing) {
  const std::string list =
      "A.ZIP 1 01-02-93 a\nB.ZIP 2 01-02-93 b\nC.ZIP 3 01-02-93 c\nD.ZIP 4 01-02-93 d\n";
  RunSettings settings;
  settings.dropColumns = true;
  MemoryHost host;
  host.addFile(kListPath, list);
  host.faults().readLimit = 30;
  HostInUse use(&host);
  ColumnRun run;
  EXPECT_FALSE(decideListColumns(kListPath, settings, &run));
  EXPECT_EQ(0, run.count);
  EXPECT_EQ(0, host.openHandles());
  EXPECT_TRUE(decideListColumns("C:\\AREA\\NONE.BBS", settings, &run));
  EXPECT_EQ(0, run.count);
}

}  // namespace
