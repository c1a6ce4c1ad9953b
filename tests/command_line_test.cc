#include "main/command_line.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "help_text.h"
#include "line_ends.h"
#include "memory_host.h"
#include "run_types.h"

namespace {

// The settings in the order of RunSettings: areaFilePath, counterClose,
// excludedDrives, useAreaFile, stripCounters, stripDesignators,
// skipExistenceCheck, mergeContinuations, utf8Output, codePage,
// keepOldEntries, verbose, dropColumns, recurse, archiveDescriptions,
// unpackersPath, useUnpackers.
struct Settings {
  std::string areaFilePath;
  char counterClose;
  std::string excludedDrives;
  int useAreaFile;
  int stripCounters;
  int stripDesignators;
  int skipExistenceCheck;
  int mergeContinuations;
  int utf8Output;
  int codePage;
  int keepOldEntries;
  int verbose = 0;
  int dropColumns = 0;
  int recurse = 0;
  int archiveDescriptions = 0;
  std::string unpackersPath = "";
  int useUnpackers = 0;
};

const Settings kInitial = {"", ']', "", 0, 0, 1, 0, 0, 0, 437, 0};

Settings with(Settings s, void (*change)(Settings&)) {
  change(s);
  return s;
}

struct Case {
  std::vector<std::string> arguments;
  Settings settings;   // after the arguments were applied
  std::string output;  // standard output, before CR LF
  int result;          // -1: the run goes on
};

const std::string k79(79, 'P');
const std::string kUnknownZero = std::string("\nUnknown option letter!") + '\0' + "\n";
const std::string kCounterError = std::string("\nUnknown counter type!") + kHelpText;
const std::string kPathTooLong =
    std::string("\nThe area file name after /f is longer than 79 characters!") + kHelpText;
const std::string kDrivesTooMany = std::string("\nMore than 7 drives after /x!") + kHelpText;
const std::string kCodePageError = std::string("\nUnknown code page!") + kHelpText;
const std::string kUnpackersWithoutA = std::string("\n/z needs /a!") + kHelpText;
const std::string kUnpackersPathTooLong =
    std::string("\nThe compress.cfg name after /z is longer than 79 characters!") + kHelpText;
const std::string kTreeAndAreaFile = std::string("\n/r and /f can't be used together!") + kHelpText;

Settings utf8In(int codePage) {
  Settings s = kInitial;
  s.utf8Output = 1;
  s.codePage = codePage;
  return s;
}

const Settings kStrip = with(kInitial, [](Settings& s) { s.stripCounters = 1; });
const Settings kAreaA = with(kInitial, [](Settings& s) {
  s.areaFilePath = "A.DAT";
  s.useAreaFile = 1;
});

const Settings kStripUnchecked = with(kStrip, [](Settings& s) { s.skipExistenceCheck = 1; });

const Case kCases[] = {
    {{}, kInitial, "", -1},
    // Switches written together, as MS-DOS users type them, are each taken.
    {{"/s/n"}, kStripUnchecked, "", -1},
    {{"-s-n"}, kStripUnchecked, "", -1},
    {{"/s-n"}, kStripUnchecked, "", -1},
    {{"/sn"}, kStripUnchecked, "", -1},
    {{"-SN"}, kStripUnchecked, "", -1},
    {{"/snlmkv"}, with(kStripUnchecked,
                       [](Settings& s) {
                         s.stripDesignators = 0;
                         s.mergeContinuations = 1;
                         s.keepOldEntries = 1;
                         s.verbose = 1;
                       }),
     "", -1},
    // A switch with a value takes the rest of its argument.
    {{"/s/fC:\\MAX\\AREA.DAT"},
     with(kStrip,
          [](Settings& s) {
            s.areaFilePath = "C:\\MAX\\AREA.DAT";
            s.useAreaFile = 1;
          }),
     "", -1},
    {{"/sfoo"},
     with(kStrip,
          [](Settings& s) {
            s.areaFilePath = "oo";
            s.useAreaFile = 1;
          }),
     "", -1},
    {{"/n/xgh/s"}, with(kInitial,
                        [](Settings& s) {
                          s.skipExistenceCheck = 1;
                          s.excludedDrives = "GH/S";
                        }),
     "", -1},
    {{"/s/c{/n"}, with(kStrip, [](Settings& s) { s.counterClose = '}'; }), "", -1},
    {{"/n/c"}, with(kInitial, [](Settings& s) { s.skipExistenceCheck = 1; }), kCounterError, 1},
    // /u takes its digits alone.
    {{"/u866/m"}, with(utf8In(866), [](Settings& s) { s.mergeContinuations = 1; }), "", -1},
    {{"/u1251k"}, with(utf8In(1251), [](Settings& s) { s.keepOldEntries = 1; }), "", -1},
    {{"/u/s"}, with(utf8In(437), [](Settings& s) { s.stripCounters = 1; }), "", -1},
    {{"/s/u999/n"}, kStrip, kCodePageError, 1},
    // An unknown letter among them is said as a single one is; the rest
    // are taken and the run goes on.
    {{"/sqn"}, kStripUnchecked, "\nUnknown option letter!Q\n", -1},
    {{"/s/q/n"}, kStripUnchecked, "\nUnknown option letter!Q\n", -1},
    {{"-q-y"}, kInitial, "\nUnknown option letter!Q\n\nUnknown option letter!Y\n", -1},
    // A mark at the end separates nothing.
    {{"/s/"}, kStrip, "", -1},
    // The help text still ends the run where it stands among them.
    {{"/s?n"}, kStrip, kHelpText, 1},
    // The switch mark and the letter's case do not matter.
    {{"/S"}, kStrip, "", -1},
    {{"-s"}, kStrip, "", -1},
    {{"/FA.DAT"}, kAreaA, "", -1},
    {{"-fA.DAT"}, kAreaA, "", -1},
    {{"/l"}, with(kInitial, [](Settings& s) { s.stripDesignators = 0; }), "", -1},
    {{"-N"}, with(kInitial, [](Settings& s) { s.skipExistenceCheck = 1; }), "", -1},
    // Repeating a switch acts as giving it once.
    {{"/s", "/s", "/l", "/L", "/n", "-n"},
     with(kInitial,
          [](Settings& s) {
            s.stripCounters = 1;
            s.stripDesignators = 0;
            s.skipExistenceCheck = 1;
          }),
     "", -1},
    // Unknown letters are reported, upper-cased, and the run goes on; the
    // switch mark alone reports a zero byte in the letter's place.
    {{"/"}, kInitial, kUnknownZero, -1},
    {{"-"}, kInitial, kUnknownZero, -1},
    {{"/q", "/s"}, kStrip, "\nUnknown option letter!Q\n", -1},
    {{"/\xe9"}, kInitial, "\nUnknown option letter!\xe9\n", -1},
    // What users of other programs type: never a run.  -h and /h are /?;
    // --help asks for the help text alone, so it succeeds.
    {{"/help"}, kInitial, kHelpText, 1},
    {{"-h"}, kInitial, kHelpText, 1},
    {{"/H", "/s"}, kInitial, kHelpText, 1},
    {{"--help"}, kInitial, kHelpText, 0},
    {{"/s", "--help", "/q"}, kStrip, kHelpText, 0},
    {{"--version"}, kInitial, "blurbit 0.82/b4\n", 0},
    {{"--frob"}, kInitial, "\nUnknown option --frob!" + std::string(kHelpText), 1},
    {{"--"}, kInitial, "\nUnknown option --!" + std::string(kHelpText), 1},
    {{"--HELP"}, kInitial, "\nUnknown option --HELP!" + std::string(kHelpText), 1},
    {{"/v"}, with(kInitial, [](Settings& s) { s.verbose = 1; }), "", -1},
    {{"-V", "/s"}, with(kStrip, [](Settings& s) { s.verbose = 1; }), "", -1},
    // The help text ends the run; later switches are not looked at.
    {{"/?"}, kInitial, kHelpText, 1},
    {{"/s", "/?", "/n", "/q"}, kStrip, kHelpText, 1},
    {{"-?"}, kInitial, kHelpText, 1},
    // A plain word: the help text with nothing before it.
    {{"FILES.BBS"}, kInitial, kHelpText, 1},
    {{"/s", "AREA.DAT", "/q"}, kStrip, kHelpText, 1},
    {{""}, kInitial, kHelpText, 1},
    // The counter bracket.
    {{"/c{"}, with(kInitial, [](Settings& s) { s.counterClose = '}'; }), "", -1},
    {{"/C("}, with(kInitial, [](Settings& s) { s.counterClose = ')'; }), "", -1},
    {{"/c["}, kInitial, "", -1},
    {{"/c{x"}, with(kInitial, [](Settings& s) { s.counterClose = '}'; }), "", -1},
    {{"/c{", "/c("}, with(kInitial, [](Settings& s) { s.counterClose = ')'; }), "", -1},
    {{"/c(", "-c["}, kInitial, "", -1},
    {{"/c"}, kInitial, kCounterError, 1},
    {{"/c]"}, kInitial, kCounterError, 1},
    {{"/c<"}, kInitial, kCounterError, 1},
    {{"/c}"}, kInitial, kCounterError, 1},
    {{"/c{", "/c)", "/s"}, with(kInitial, [](Settings& s) { s.counterClose = '}'; }),
     kCounterError, 1},
    // The area file: the later value replaces the earlier one whole.
    {{"/fA.DAT", "/fB.DAT"},
     with(kInitial,
          [](Settings& s) {
            s.areaFilePath = "B.DAT";
            s.useAreaFile = 1;
          }),
     "", -1},
    {{"/fA.DAT", "/f"}, with(kInitial, [](Settings& s) { s.useAreaFile = 1; }), "", -1},
    {{"/fC:\\MAX\\AREA.DAT"},
     with(kInitial,
          [](Settings& s) {
            s.areaFilePath = "C:\\MAX\\AREA.DAT";
            s.useAreaFile = 1;
          }),
     "", -1},
    // Excluded drives: upper-cased, stored as given, replaced whole.
    {{"/xgh"}, with(kInitial, [](Settings& s) { s.excludedDrives = "GH"; }), "", -1},
    {{"/xGH", "/xj"}, with(kInitial, [](Settings& s) { s.excludedDrives = "J"; }), "", -1},
    {{"/xGH", "/x"}, kInitial, "", -1},
    {{"/x"}, kInitial, "", -1},
    {{"/xg:"}, with(kInitial, [](Settings& s) { s.excludedDrives = "G:"; }), "", -1},
    {{"/x\xe4z"}, with(kInitial, [](Settings& s) { s.excludedDrives = "\xe4Z"; }), "", -1},
    // Values at their limits are stored whole, and nothing else changes.
    {{"/xabcdefg"}, with(kInitial, [](Settings& s) { s.excludedDrives = "ABCDEFG"; }), "", -1},
    {{"/xabcdefg", "/fA.DAT"},
     with(kAreaA, [](Settings& s) { s.excludedDrives = "ABCDEFG"; }), "", -1},
    {{"/fA.DAT", "/xabcdefg"},
     with(kAreaA, [](Settings& s) { s.excludedDrives = "ABCDEFG"; }), "", -1},
    {{"/f" + k79, "/s"},
     with(kStrip,
          [](Settings& s) {
            s.areaFilePath = k79;
            s.useAreaFile = 1;
          }),
     "", -1},
    // One character more is a usage error: the value is neither cut nor
    // stored, and the earlier value stays.
    {{"/f" + k79 + "Q"}, kInitial, kPathTooLong, 1},
    {{"/fA.DAT", "/f" + k79 + "Q", "/s"}, kAreaA, kPathTooLong, 1},
    {{"/xabcdefgh"}, kInitial, kDrivesTooMany, 1},
    {{"/xGH", "/xabcdefgh"}, with(kInitial, [](Settings& s) { s.excludedDrives = "GH"; }),
     kDrivesTooMany, 1},
    // The readers' switches: continuation lines, UTF-8 from a code page, and
    // keeping what the old DESCRIPT.ION holds.
    {{"/m"}, with(kInitial, [](Settings& s) { s.mergeContinuations = 1; }), "", -1},
    {{"-K"}, with(kInitial, [](Settings& s) { s.keepOldEntries = 1; }), "", -1},
    {{"/u"}, utf8In(437), "", -1},
    {{"/U866"}, utf8In(866), "", -1},
    {{"/u437"}, utf8In(437), "", -1},
    {{"/u850"}, utf8In(850), "", -1},
    {{"/u852"}, utf8In(852), "", -1},
    {{"/u1251"}, utf8In(1251), "", -1},
    {{"/u1252", "/u850"}, utf8In(850), "", -1},
    {{"/u866", "/u"}, utf8In(437), "", -1},
    // Only those six, spelt exactly.
    {{"/u999"}, kInitial, kCodePageError, 1},
    {{"/u86"}, kInitial, kCodePageError, 1},
    {{"/u0866"}, kInitial, kCodePageError, 1},
    {{"/u8660"}, kInitial, kCodePageError, 1},
    // /u takes the digits after it; what follows them is more switches.
    {{"/u866x"}, utf8In(866), "", -1},
    {{"/u-1"}, utf8In(437), "\nUnknown option letter!1\n", -1},
    {{"/s", "/ucp866", "/n"}, with(utf8In(437), [](Settings& s) { s.stripCounters = 1; }),
     kCounterError, 1},
    // Size and date columns.
    {{"/d"}, with(kInitial, [](Settings& s) { s.dropColumns = 1; }), "", -1},
    {{"-D", "/m"}, with(kInitial, [](Settings& s) {
                     s.dropColumns = 1;
                     s.mergeContinuations = 1;
                   }),
     "", -1},
    // Descriptions from the archives, alone and among others.
    {{"/a"}, with(kInitial, [](Settings& s) { s.archiveDescriptions = 1; }), "", -1},
    {{"-A/k"}, with(kInitial, [](Settings& s) {
                  s.archiveDescriptions = 1;
                  s.keepOldEntries = 1;
                }),
     "", -1},
    // The sysop's unpackers: /z takes the rest of its argument, and only
    // goes with /a, wherever /a comes.
    {{"/a", "/zC:\\MAX\\COMPRESS.CFG"}, with(kInitial, [](Settings& s) {
       s.archiveDescriptions = 1;
       s.unpackersPath = "C:\\MAX\\COMPRESS.CFG";
       s.useUnpackers = 1;
     }),
     "", -1},
    {{"/z/etc/max/compress.cfg", "-a"}, with(kInitial, [](Settings& s) {
       s.archiveDescriptions = 1;
       s.unpackersPath = "/etc/max/compress.cfg";
       s.useUnpackers = 1;
     }),
     "", -1},
    {{"/azC.CFG/s"}, with(kInitial, [](Settings& s) {
       s.archiveDescriptions = 1;
       s.unpackersPath = "C.CFG/s";
       s.useUnpackers = 1;
     }),
     "", -1},
    {{"/zC.CFG"}, with(kInitial, [](Settings& s) {
       s.unpackersPath = "C.CFG";
       s.useUnpackers = 1;
     }),
     kUnpackersWithoutA, 1},
    {{"/k", "/zC.CFG", "/s"}, with(kStrip, [](Settings& s) {
       s.keepOldEntries = 1;
       s.unpackersPath = "C.CFG";
       s.useUnpackers = 1;
     }),
     kUnpackersWithoutA, 1},
    {{"/a", "/z" + k79}, with(kInitial, [](Settings& s) {
       s.archiveDescriptions = 1;
       s.unpackersPath = k79;
       s.useUnpackers = 1;
     }),
     "", -1},
    {{"/a", "/z" + k79 + "Q"}, with(kInitial, [](Settings& s) { s.archiveDescriptions = 1; }),
     kUnpackersPathTooLong, 1},
    // With /v beside them.
    {{"/m", "/V", "/u866", "-k"}, with(utf8In(866),
                                        [](Settings& s) {
                                          s.mergeContinuations = 1;
                                          s.keepOldEntries = 1;
                                          s.verbose = 1;
                                        }),
     "", -1},
    // A whole tree goes with every switch but the area file's.
    {{"/r"}, with(kInitial, [](Settings& s) { s.recurse = 1; }), "", -1},
    {{"-R", "/s", "/v", "/xg"}, with(kStrip,
                                      [](Settings& s) {
                                        s.recurse = 1;
                                        s.verbose = 1;
                                        s.excludedDrives = "G";
                                      }),
     "", -1},
    {{"/r", "/fA.DAT"}, with(kAreaA, [](Settings& s) { s.recurse = 1; }), kTreeAndAreaFile, 1},
    {{"/fA.DAT", "/s", "/R"}, with(kAreaA,
                                    [](Settings& s) {
                                      s.recurse = 1;
                                      s.stripCounters = 1;
                                    }),
     kTreeAndAreaFile, 1},
    // /r written together with other switches, as any letter without a
    // value; /f after it takes the rest of the argument, and /r inside
    // /f's value is part of the file name.
    {{"/rsv"}, with(kStrip,
                    [](Settings& s) {
                      s.recurse = 1;
                      s.verbose = 1;
                    }),
     "", -1},
    {{"-s-r-n"}, with(kStripUnchecked, [](Settings& s) { s.recurse = 1; }), "", -1},
    {{"/r/fA.DAT"}, with(kAreaA, [](Settings& s) { s.recurse = 1; }), kTreeAndAreaFile, 1},
    {{"/sfA.DAT", "/nr"}, with(kAreaA,
                               [](Settings& s) {
                                 s.recurse = 1;
                                 s.stripCounters = 1;
                                 s.skipExistenceCheck = 1;
                               }),
     kTreeAndAreaFile, 1},
    {{"/fA.DAT/r"}, with(kInitial,
                         [](Settings& s) {
                           s.areaFilePath = "A.DAT/r";
                           s.useAreaFile = 1;
                         }),
     "", -1},
    // The help text comes first when asked for before the pair is complete.
    {{"/r", "/?", "/fA.DAT"}, with(kInitial, [](Settings& s) { s.recurse = 1; }), kHelpText, 1},
};

std::string describe(const std::vector<std::string>& arguments) {
  std::string text = "arguments:";
  for (const std::string& a : arguments)
    text += " [" + a + "]";
  return text;
}

TEST(CommandLine, ArgumentsGiveSettingsOutputAndResult) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(describe(c.arguments));
    MemoryHost host;
    HostInUse use(&host);
    std::vector<const char*> arguments;
    for (const std::string& a : c.arguments)
      arguments.push_back(a.c_str());

    RunSettings settings;
    int result = parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), &settings);

    EXPECT_EQ(c.result, result);
    EXPECT_EQ(crlf(c.output), host.flushedOutput());
    EXPECT_EQ(-1, host.exitStatus()) << "parseCommandLine never ends the run itself";
    EXPECT_EQ(c.settings.areaFilePath, settings.areaFilePath);
    EXPECT_EQ(c.settings.counterClose, settings.counterClose);
    EXPECT_EQ(c.settings.excludedDrives, settings.excludedDrives);
    EXPECT_EQ(c.settings.useAreaFile, settings.useAreaFile);
    EXPECT_EQ(c.settings.stripCounters, settings.stripCounters);
    EXPECT_EQ(c.settings.stripDesignators, settings.stripDesignators);
    EXPECT_EQ(c.settings.skipExistenceCheck, settings.skipExistenceCheck);
    EXPECT_EQ(c.settings.mergeContinuations, settings.mergeContinuations);
    EXPECT_EQ(c.settings.utf8Output, settings.utf8Output);
    EXPECT_EQ(c.settings.codePage, settings.codePage);
    EXPECT_EQ(c.settings.keepOldEntries, settings.keepOldEntries);
    EXPECT_EQ(c.settings.verbose, settings.verbose);
    EXPECT_EQ(c.settings.dropColumns, settings.dropColumns);
    EXPECT_EQ(c.settings.recurse, settings.recurse);
    EXPECT_EQ(c.settings.archiveDescriptions, settings.archiveDescriptions);
    EXPECT_EQ(c.settings.unpackersPath, settings.unpackersPath);
    EXPECT_EQ(c.settings.useUnpackers, settings.useUnpackers);
  }
}

// --version is written alone, with no banner, only when no earlier argument
// ends the run.
TEST(CommandLine, VersionAloneOnlyWhenItComesFirst) {
  struct Case {
    std::vector<const char*> arguments;
    bool version;
  };
  const Case cases[] = {
      {{"--version"}, true},
      {{"/s", "/q", "--version", "/?"}, true},
      {{"/?", "--version"}, false},
      {{"--frob", "--version"}, false},
      {{"/c<", "--version"}, false},
      {{"/s"}, false},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    HostInUse use(&host);
    EXPECT_EQ(c.version, asksForVersion(static_cast<int>(c.arguments.size()), c.arguments.data()));
    EXPECT_EQ("", host.flushedOutput()) << "looking at the arguments writes nothing";
  }
}

// The help text gives its exit status back to the driver, which ends the
// run; otherwise the run goes on with the settings.
TEST(CommandLine, HelpTextGivesTheStatusBackToTheDriver) {
  {
    MemoryHost host;
    HostInUse use(&host);
    const char* arguments[] = {"/s", "/?"};
    RunSettings settings;
    EXPECT_EQ(1, parseCommandLine(2, arguments, &settings));
    EXPECT_EQ(-1, host.exitStatus());
    EXPECT_EQ(crlf(kHelpText), host.flushedOutput());
  }
  {
    MemoryHost host;
    HostInUse use(&host);
    const char* arguments[] = {"/s", "/q"};
    RunSettings settings;
    EXPECT_EQ(-1, parseCommandLine(2, arguments, &settings));
    EXPECT_EQ(-1, host.exitStatus());
    EXPECT_EQ(crlf("\nUnknown option letter!Q\n"), host.flushedOutput());
    EXPECT_TRUE(settings.stripCounters);
  }
}

// The help text is 27 lines after an empty one (/r's, /d's, /a's and /z's
// among them), each ended by CR LF on an MS-DOS console.
TEST(CommandLine, HelpTextIsTwentySevenLinesInCrLf) {
  MemoryHost host;
  HostInUse use(&host);
  printHelp();
  std::string shown = host.flushedOutput();
  EXPECT_EQ(crlf(kHelpText), shown);
  size_t lineFeeds = 0;
  size_t lineEnds = 0;
  for (size_t at = 0; at < shown.size(); ++at) {
    lineFeeds += shown[at] == '\n';
    lineEnds += shown[at] == '\n' && at > 0 && shown[at - 1] == '\r';
  }
  EXPECT_EQ(28u, lineFeeds);
  EXPECT_EQ(28u, lineEnds);
  EXPECT_NE(std::string::npos, shown.find("desginators"));
}

}  // namespace
