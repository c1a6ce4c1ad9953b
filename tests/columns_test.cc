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
    {"190Kb text\n", "size"},
    {"190KBytes text\n", "none"},
    {"12345, text\n", "none"},
    {"12345", "size"},
    // Without a unit, a size needs three digits or a thousands separator:
    // no list gives a size of one or two digits, but titles begin so.
    {"3 in a row\n", "none"},
    {"42 answers\n", "none"},
    {"100 text\n", "size"},
    {"1,234,567 text\n", "size"},
    {"1.234.567 text\n", "size"},
    {"12,345 text\n", "size"},
    {"1,234 Bytes\n", "size"},
    {"1234,567 text\n", "none"},
    {"1,23 text\n", "none"},
    {"1,2345 text\n", "none"},
    {"1.2 text\n", "none"},
    {"1,234, text\n", "none"},
    // With a unit, in any case, a fraction too.
    {"120kb text\n", "size"},
    {"1.2M text\n", "size"},
    {"1,5 MB text\n", "size"},
    {"3 KB text\n", "size"},
    {"640Kbytes\n", "none"},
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
    {"3-25-92 text\n", "date"},
    {"03-27/92 text\n", "none"},
    {"92/03/27 text\n", "none"},
    {"1992/03/27 text\n", "none"},
    {"03-27-992 text\n", "none"},
    {"921327 text\n", "size"},  // no month 13: a size alone
    {"03-27-92, text\n", "none"},
    // A month or a day of one digit, European dates, a month's name.
    {"3/7/94 text\n", "date"},
    {"12/7/1994 text\n", "date"},
    {"3-7-94 text\n", "date"},
    {"3/7/994 text\n", "none"},
    {"07-16-9 text\n", "none"},
    {"27.03.19941 text\n", "none"},
    {"123/7/94 text\n", "none"},
    {"27.03.1994 text\n", "date"},
    {"27.03.94 text\n", "date"},
    {"7.3.94 text\n", "date"},
    {"03.27.94 text\n", "none"},  // the day comes first
    {"32.03.94 text\n", "none"},
    {"27.03-94 text\n", "none"},
    {"1.234.567 text\n", "size"},  // groups of three: a size, not a date
    {"Mar 27 1994 text\n", "date"},
    {"mar 7 94 text\n", "date"},
    {"Mar  7  1994 text\n", "date"},
    {"DEC 31 1999\n", "date"},
    {"Mar 32 1994 text\n", "none"},
    {"Mar 27 text\n", "none"},
    {"Mar 27 994 text\n", "none"},
    {"March 27 1994 text\n", "none"},
    {"May the force\n", "none"},
    {"27-Mar-94 text\n", "date"},
    {"7-mar-1994 text\n", "date"},
    {"27-Mar-994 text\n", "none"},
    {"32-Mar-94 text\n", "none"},
    {"27-Mar 94 text\n", "none"},
    {"27-Max-94 text\n", "none"},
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
    {"100 200 300 400 text\n", "size size size"},
    {"\t 55475\t03-27-92\ttext\n", "size date"},
    {"1.234.567  27.03.1994  text\n", "size date"},
    {"120kb Mar 27 1994 06:34 text\n", "size date time"},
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
     {"A.ZIP 100 01-02-93 a\n", "B.ZIP 200 01-02-93 b\n", "C.ZIP 300 01-02-93 c\n",
      "D.ZIP 400 01-02-93 d\n", "E.ZIP 500 01-02-93 e\n", "F.ZIP f\n", "G.ZIP g\n"},
     "none",
     {"100 01-02-93 a\n", "200 01-02-93 b\n", "300 01-02-93 c\n", "400 01-02-93 d\n",
      "500 01-02-93 e\n", "f\n", "g\n"}},
    {"six of eight lines: three quarters",
     "",
     {"A.ZIP 100 01-02-93 a\n", "B.ZIP 200 01-02-93 b\n", "C.ZIP 300 01-02-93 c\n",
      "D.ZIP 400 01-02-93 d\n", "E.ZIP 500 01-02-93 e\n", "F.ZIP 600 01-02-93 f\n", "G.ZIP g\n",
      "H.ZIP h\n"},
     "size date",
     {"a\n", "b\n", "c\n", "d\n", "e\n", "f\n", "g\n", "h\n"}},
    {"lines without a description and other lines count for nothing",
     "",
     {"A.ZIP 100 01-02-93 a\n", "B.ZIP 200 01-02-93 b\n", "C.ZIP 300 01-02-93 c\n", "D.ZIP   \n",
      "E.ZIP /t\n", "NAME_TOO_LONG.ZIP text\n", " indented 200 01-02-93\n", "\n",
      "--- a heading ---\n"},
     "size date",
     {"a\n", "b\n", "c\n", "\n", "\n", "a heading ---\n"}},
    {"the longest run that three quarters share",
     "",
     {"A.ZIP 100 01-02-93 a\n", "B.ZIP 200 01-02-93 b\n", "C.ZIP 300 01-02-93 c\n",
      "D.ZIP 400 d\n"},
     "size date",
     {"a\n", "b\n", "c\n", "400 d\n"}},
    {"sizes alone, and a line that does not begin with one",
     "",
     {"A.ZIP 1K a\n", "B.ZIP 2K b\n", "C.ZIP 3K c\n", "D.ZIP 4 KB 01-02-93 d\n", "E.ZIP e\n"},
     "size",
     {"a\n", "b\n", "c\n", "01-02-93 d\n", "e\n"}},
    {"once per line",
     "",
     {"A.ZIP 100 01-02-93 200 01-02-93 a\n", "B.ZIP 200 01-02-93 b\n", "C.ZIP 300 01-02-93 c\n"},
     "size date",
     {"200 01-02-93 a\n", "b\n", "c\n"}},
    {"a designator before the columns goes first",
     "",
     {"A.ZIP /t 100 01-02-93 a\n", "B.ZIP /b  200 01-02-93 b\n", "C.ZIP /tb\t300 01-02-93 c\n"},
     "size date",
     {"a\n", "b\n", "c\n"}},
    {"a designator left in hides the columns after it",
     "l",
     {"A.ZIP /t 100 01-02-93 a\n", "B.ZIP 200 01-02-93 b\n", "C.ZIP 300 01-02-93 c\n",
      "D.ZIP 400 01-02-93 d\n"},
     "size date",
     {"/t 100 01-02-93 a\n", "b\n", "c\n", "d\n"}},
    {"a counter after the columns stays",
     "",
     {"A.ZIP 100 01-02-93 [03] a\n", "B.ZIP 200 01-02-93 [10] b\n", "C.ZIP 300 01-02-93 c\n"},
     "size date",
     {"[03] a\n", "[10] b\n", "c\n"}},
    {"a counter after the columns, stripped",
     "s",
     {"A.ZIP 100 01-02-93 [03] a\n", "B.ZIP 200 01-02-93 [10] 99 b\n", "C.ZIP 300 01-02-93 c\n"},
     "size date",
     {"a\n", "99 b\n", "c\n"}},
    {"a counter before them: not columns",
     "s",
     {"A.ZIP [03] 100 01-02-93 a\n", "B.ZIP [10] 200 01-02-93 b\n", "C.ZIP [0] 300 01-02-93 c\n"},
     "none",
     {"100 01-02-93 a\n", "200 01-02-93 b\n", "300 01-02-93 c\n"}},
    {"two of two lines: fewer than three",
     "",
     {"A.ZIP 100 01-02-93 a\n", "B.ZIP 200 01-02-93 b\n"},
     "none",
     {"100 01-02-93 a\n", "200 01-02-93 b\n"}},
    {"titles that begin with a number of one or two digits keep it",
     "",
     {"ROW.ZIP 3 in a row\n", "DWARFS.ZIP 7 dwarfs\n", "LIVES.ZIP 9 lives\n",
      "TOOLS.ZIP 101 tools\n", "CAT.ZIP 42 answers\n"},
     "none",
     {"3 in a row\n", "7 dwarfs\n", "9 lives\n", "101 tools\n", "42 answers\n"}},
    {"a European list: sizes by thousands and day-first dates",
     "",
     {"A.ZIP 1.234.567 27.03.1994 a\n", "B.ZIP 12.345 01.12.1993 b\n", "C.ZIP 999 31.01.94 c\n",
      "D.ZIP 2 Zeilen\n"},
     "size date",
     {"a\n", "b\n", "c\n", "2 Zeilen\n"}},
    {"a listing's month names",
     "",
     {"A.ZIP 1,234 Mar 27 1994 a\n", "B.ZIP 56K Jan  3 1995 b\n", "C.ZIP 1.2M 27-Mar-94 c\n"},
     "size date",
     {"a\n", "b\n", "c\n"}},
    {"sizes and dates mixed: none shared by three quarters",
     "",
     {"A.ZIP 100 a\n", "B.ZIP 200 b\n", "C.ZIP 01-02-93 c\n", "D.ZIP 01-02-93 d\n"},
     "none",
     {"100 a\n", "200 b\n", "01-02-93 c\n", "01-02-93 d\n"}},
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
      "A.ZIP 100 01-02-93 a\nB.ZIP 200 01-02-93 b\nC.ZIP 300 01-02-93 c\n"
      "D.ZIP 400 01-02-93 d\n";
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
