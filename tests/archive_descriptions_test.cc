// /a over the in-memory host, whose archives are canned members: which
// files take their archive's line, where the line goes, and what /k and
// /v make of them.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/directory_names.h"
#include "main/area_report.h"
#include "memory_host.h"
#include "run_types.h"

namespace {

// Ends in a separator so that a file's name can be appended as it stands. The two paths below must
// stay inside this directory, because build() fills it, convertArea() is pointed at it and the
// checks read from it.
const char kArea[] = "C:\\AREA\\";
const char kList[] = "C:\\AREA\\FILES.BBS";
const char kDescriptIon[] = "C:\\AREA\\descript.ion";

// The braces zero the fields that are not set here. strcpy checks no length, so a longer kArea or
// kList must still fit the arrays of AreaEntry.
AreaEntry theArea() {
  AreaEntry area = {};
  strcpy(area.directoryPath, kArea);
  strcpy(area.listPath, kList);
  return area;
}

// The defaults stand for /a alone, so {} as a case's switches, or settingsOf({}), is a run with
// archive descriptions on and the other four switches off.
struct Switches {
  bool keep = false;   // /k
  bool utf8 = false;   // /u
  bool strip = false;  // /s
  bool merge = false;  // /m
  bool archives = true;  // /a
};

// Fields of RunSettings not named here keep their own defaults. A switch added to Switches needs
// its line here too, or the cases that set it would run without it.
RunSettings settingsOf(const Switches& s) {
  RunSettings settings;
  settings.keepOldEntries = s.keep;
  settings.utf8Output = s.utf8;
  settings.stripCounters = s.strip;
  settings.mergeContinuations = s.merge;
  settings.archiveDescriptions = s.archives;
  return settings;
}

// An area with a list (unless `list` is null), archives and other files.
struct Area {
  // Null means that no FILES.BBS is made at all, which is not the same as an empty list. The cases
  // fill these fields by position, so a new field belongs at the end.
  const char* list = nullptr;
  std::vector<std::pair<std::string, std::string>> archives = {};  // name, FILE_ID.DIZ
  std::vector<std::string> others = {};  // files that are no archive
  const char* old = nullptr;             // the old DESCRIPT.ION
  std::vector<std::string> newer = {};   // archives changed after the old DESCRIPT.ION
};

// The files that the list names are there (but GONE.ZIP), as plain files
// unless they are among the archives.
void addListedFiles(MemoryHost* host, const std::string& list) {
  // One turn per line of the list. In "C.ZIP\r\nA.ZIP Words\r\n" the first turn takes bytes 0 to 4
  // as the name, finds the line feed at 6 and goes on at 7; the second takes A.ZIP and ends at 20,
  // the list's size. A last line without a line feed ends the loop as well.
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find_first_of(" \r\n", at);
    std::string name = list.substr(at, end - at);
    // A continuation line starts with a blank, so its name is empty and gives no file. A name
    // already in the host is left alone, or an archive of the case would turn into plain bytes.
    if (!name.empty() && name != "GONE.ZIP" && !host->find(std::string(kArea) + name))
      host->addFile(std::string(kArea) + name, "plain bytes");
    at = list.find('\n', at);
    at = at == std::string::npos ? list.size() : at + 1;
  }
}

void build(MemoryHost* host, const Area& area) {
  host->addDirectory("C:\\AREA");
  if (area.list)
    host->addFile(kList, area.list);
  for (const auto& archive : area.archives)
    host->addArchive(std::string(kArea) + archive.first, kArchiveDescribed, archive.second);
  for (const std::string& other : area.others)
    host->addFile(std::string(kArea) + other, "plain bytes");
  if (area.old) {
    host->addFile(kDescriptIon, area.old);
    // The times 10 here and 20 below matter by their order: an archive in `newer` changed after
    // the old DESCRIPT.ION, which under /k lets its line win over the old text.
    host->setChanged(kDescriptIon, 10);
  }
  for (const std::string& name : area.newer)
    host->setChanged(std::string(kArea) + name, 20);
  // Last, because addListedFiles() skips the names it finds in the host, so the archives must be
  // there already. The check for null is needed because its parameter is a std::string, which
  // can't be made from a null pointer.
  if (area.list)
    addListedFiles(host, area.list);
}

struct Case {
  const char* why;
  Area area;
  Switches switches;
  // An empty string expects no contents, and expectCases() then skips its checks of the outcome
  // and the hidden attribute.
  std::string descriptIon;  // what the area's DESCRIPT.ION holds after the run
};

// Builds a host of its own for each case, so no file or time carries over from the case before.
// SCOPED_TRACE puts the case's `why` into a failure's message, which otherwise would show just
// this function's lines.
void expectCases(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.why);
    MemoryHost host;
    HostInUse use(&host);
    build(&host, c.area);
    AreaResult result = convertArea(theArea(), settingsOf(c.switches), false);
    EXPECT_EQ(c.descriptIon, host.contents(kDescriptIon));
    if (!c.descriptIon.empty()) {
      EXPECT_EQ(kAreaWritten, result.outcome);
      // The next line dereferences the pointer, so a missing file has to stop here. In a helper
      // ASSERT returns from the helper alone: the remaining cases are not run, but the calling
      // test goes on after expectCases().
      ASSERT_NE(nullptr, host.find(kDescriptIon));
      EXPECT_TRUE(host.find(kDescriptIon)->hidden);
    }
  }
}

// An entry with text of its own keeps it, even where a counter stands before the words. In the /m
// case the words come from the continuation line, so the entry counts as described although
// nothing follows /b.
TEST(ArchiveDescriptions, TheListWinsWhereItSaysSomething) {
  const Case cases[] = {
      {"a described entry", {"A.ZIP The list's words\r\n", {{"A.ZIP", "DIZ words"}}},
       {}, "A.ZIP The list's words\r\n"},
      {"one continued under /m", {"A.ZIP /b\r\n  continued words\r\n", {{"A.ZIP", "DIZ words"}}},
       [] { Switches s; s.merge = true; return s; }(), "A.ZIP continued words\r\n"},
      {"a counter and words", {"A.ZIP [03] Counted words\r\n", {{"A.ZIP", "DIZ words"}}},
       {}, "A.ZIP [03] Counted words\r\n"},
  };
  expectCases(cases, sizeof cases / sizeof *cases);
  // Not one archive is opened for them.
  MemoryHost host;
  HostInUse use(&host);
  build(&host, {"A.ZIP The list's words\r\n", {{"A.ZIP", "DIZ words"}}});
  convertArea(theArea(), settingsOf({}), false);
  EXPECT_TRUE(host.archivesRead().empty());
}

// With no text from any source the two kinds of entry part ways: a name alone gives no line, while
// one with a designator stays with an empty description, as "A.ZIP /b" gives "A.ZIP " where the
// file has no archive's line to take.
TEST(ArchiveDescriptions, ListedFilesWithoutWordsTakeTheirArchivesLine) {
  Switches keep;
  keep.keep = true;
  Switches strip;
  strip.strip = true;
  // Under /k the old text comes before the archive's unless the archive is newer. For "A.ZIP [03]"
  // the old text replaces the counter too, giving "A.ZIP Typed by hand", but the archive's line
  // goes after it, giving "A.ZIP [03] New A". A name alone that falls back on its old text moves
  // behind the list's entries; one that takes its archive's line keeps its place.
  const Case cases[] = {
      {"a name alone, at its line's place",
       {"C.ZIP\r\nA.ZIP Words\r\n", {{"C.ZIP", "From the DIZ"}}}, {},
       "C.ZIP From the DIZ\r\nA.ZIP Words\r\n"},
      {"a name alone whose archive says nothing",
       {"C.ZIP\r\nA.ZIP Words\r\n", {{"C.ZIP", "-=-=-=-"}}}, {}, "A.ZIP Words\r\n"},
      {"nothing after a designator", {"A.ZIP /b\r\n", {{"A.ZIP", "From the DIZ"}}}, {},
       "A.ZIP From the DIZ\r\n"},
      {"nothing after a counter: it stays before the line",
       {"A.ZIP [03]\r\n", {{"A.ZIP", "From the DIZ"}}}, {}, "A.ZIP [03] From the DIZ\r\n"},
      {"a counter that /s strips", {"A.ZIP [03]\r\n", {{"A.ZIP", "From the DIZ"}}}, strip,
       "A.ZIP From the DIZ\r\n"},
      {"a name alone under /k keeps its old line after the list's",
       {"C.ZIP\r\nA.ZIP Words\r\n", {{"C.ZIP", "From the DIZ"}}, {}, "C.ZIP Typed by hand\r\n"},
       keep, "A.ZIP Words\r\nC.ZIP Typed by hand\r\n"},
      {"an empty description under /k takes its old text at its place",
       {"A.ZIP [03]\r\nB.ZIP Words\r\n", {{"A.ZIP", "From the DIZ"}}, {"B.ZIP"},
        "A.ZIP Typed by hand\r\n"},
       keep, "A.ZIP Typed by hand\r\nB.ZIP Words\r\n"},
      {"an archive newer than the old file: the DIZ wins",
       {"C.ZIP\r\nA.ZIP [03]\r\n", {{"C.ZIP", "New C"}, {"A.ZIP", "New A"}}, {},
        "C.ZIP Old C\r\nA.ZIP Old A\r\n", {"A.ZIP", "C.ZIP"}},
       keep, "C.ZIP New C\r\nA.ZIP [03] New A\r\n"},
      {"a listed file that is not there", {"GONE.ZIP\r\nA.ZIP /b\r\n", {}}, {}, "A.ZIP \r\n"},
  };
  expectCases(cases, sizeof cases / sizeof *cases);
}

TEST(ArchiveDescriptions, UnlistedFilesComeLastInTheDisksByteOrder) {
  Switches keep;
  keep.keep = true;
  Switches utf8;
  utf8.utf8 = true;
  // Byte order puts capitals first: Z (0x5A) comes before b (0x62), so Z.ZIP precedes b2.zip.
  // Without /u an unlisted name must fit the DOS form, which drops a four-letter extension, a
  // blank, a trailing dot and the device name NUL; the list and DESCRIPT.ION themselves are passed
  // over in any case of letters.
  const Case cases[] = {
      {"after the list's entries",
       {"A.ZIP Words\r\n", {{"Z.ZIP", "Zed"}, {"b2.zip", "Bee two"}, {"B.ZIP", "Bee"}}}, {},
       "A.ZIP Words\r\nB.ZIP Bee\r\nZ.ZIP Zed\r\nb2.zip Bee two\r\n"},
      {"after the kept entries, which win",
       {"A.ZIP Words\r\n", {{"B.ZIP", "Bee"}, {"K.ZIP", "Kay's DIZ"}}, {},
        "K.ZIP Kept by hand\r\n"},
       keep, "A.ZIP Words\r\nK.ZIP Kept by hand\r\nB.ZIP Bee\r\n"},
      {"a kept entry of an older upload: the newer archive's line in its place",
       {"A.ZIP Words\r\n", {{"B.ZIP", "Bee"}, {"K.ZIP", "Kay's DIZ"}}, {},
        "K.ZIP Kept by hand\r\n", {"K.ZIP"}},
       keep, "A.ZIP Words\r\nK.ZIP Kay's DIZ\r\nB.ZIP Bee\r\n"},
      {"names the list could not have named",
       {"A.ZIP Words\r\n",
        {{"FILES.BBS", "no"}, {"Descript.Ion", "no"}, {"LONGNAME.ZIPX", "no"},
         {"long name.zip", "no"}, {"TRAIL.", "no"}, {"NUL.ZIP", "no"}, {"OK.ZIP", "Yes"}}},
       {}, "A.ZIP Words\r\nOK.ZIP Yes\r\n"},
      {"with /u long names, quoted where they hold a blank",
       {"A.ZIP Words\r\n", {{"LONGNAME.ZIPX", "Long"}, {"long name.zip", "Blank"}}}, utf8,
       "\xEF\xBB\xBF" "A.ZIP Words\r\nLONGNAME.ZIPX Long\r\n\"long name.zip\" Blank\r\n"},
      {"files that are no archive give nothing",
       {"A.ZIP Words\r\n", {{"B.ZIP", "Bee"}}, {"README.TXT"}}, {},
       "A.ZIP Words\r\nB.ZIP Bee\r\n"},
  };
  expectCases(cases, sizeof cases / sizeof *cases);
}

TEST(ArchiveDescriptions, ADirectoryWithNoListIsDescribedByItsArchives) {
  Switches keep;
  keep.keep = true;
  // B.ZIP is added first but comes second, so the order is that of the names, not of their adding.
  // Under /k the old entry for GONE.ZIP is dropped because build() makes no such file, while
  // OLD.TXT is there and stays.
  const Case cases[] = {
      {"archives alone", {nullptr, {{"B.ZIP", "Bee"}, {"A.ZIP", "Ay"}}}, {},
       "A.ZIP Ay\r\nB.ZIP Bee\r\n"},
      {"under /k the old entries first",
       {nullptr, {{"B.ZIP", "Bee"}, {"A.ZIP", "Ay"}}, {"OLD.TXT"},
        "OLD.TXT Typed\r\nGONE.ZIP Its file is gone\r\n"},
       keep, "OLD.TXT Typed\r\nA.ZIP Ay\r\nB.ZIP Bee\r\n"},
  };
  expectCases(cases, sizeof cases / sizeof *cases);

  // Where no archive says anything, the directory is left as it was: an
  // old DESCRIPT.ION stays, none is made.
  for (const char* old : {static_cast<const char*>(nullptr), "HAND.TXT Typed by hand\r\n"}) {
    MemoryHost host;
    HostInUse use(&host);
    // "***" holds no words, so the archive yields no line and there is nothing to write.
    build(&host, {nullptr, {{"A.ZIP", "***"}}, {"HAND.TXT"}, old});
    AreaResult result = convertArea(theArea(), settingsOf({}), false);
    EXPECT_EQ(kAreaNoList, result.outcome);
    EXPECT_EQ(old ? old : "", host.contents(kDescriptIon));
    // contents() gives "" for a missing file as well as an empty one, so whether the file is there
    // has to be asked separately.
    EXPECT_EQ(old != nullptr, host.find(kDescriptIon) != nullptr);
    EXPECT_EQ("", host.output()) << "a directory with no list is no failure under /a";
  }
  // Nor is a directory where nothing can be written (a CD-ROM's folder),
  // while nothing is to be written there.
  MemoryHost host;
  HostInUse use(&host);
  build(&host, {nullptr, {{"A.ZIP", "***"}}, {"HAND.TXT"}});
  // With replacements set to fail, an attempt to write here could show in the outcome or the
  // output.
  host.faults().failReplacement = true;
  EXPECT_EQ(kAreaNoList, convertArea(theArea(), settingsOf({}), false).outcome);
  EXPECT_EQ("", host.output());
}

TEST(ArchiveDescriptions, WithoutTheSwitchNothingChanges) {
  Switches none;
  none.archives = false;
  // Without /a a name alone is dropped and an empty description stays empty, though both have an
  // archive with words. The unlisted B.ZIP adds no entry either.
  const Case cases[] = {
      {"a name alone", {"C.ZIP\r\nA.ZIP Words\r\n", {{"C.ZIP", "DIZ"}, {"B.ZIP", "DIZ"}}}, none,
       "A.ZIP Words\r\n"},
      {"an empty description", {"A.ZIP /b\r\n", {{"A.ZIP", "DIZ"}}}, none, "A.ZIP \r\n"},
  };
  expectCases(cases, sizeof cases / sizeof *cases);
  MemoryHost host;
  HostInUse use(&host);
  build(&host, {nullptr, {{"A.ZIP", "DIZ"}}});
  EXPECT_EQ(kAreaNoList, convertArea(theArea(), settingsOf(none), false).outcome);
  EXPECT_EQ(nullptr, host.find(kDescriptIon));
  EXPECT_TRUE(host.archivesRead().empty());
}

TEST(ArchiveDescriptions, UnderUTheLinesAreUtf8Once) {
  Switches utf8;
  utf8.utf8 = true;
  // Both inputs must end as the same bytes: 0x82 after "Caf" is not valid UTF-8 and becomes C3 A9,
  // while C3 A9 is valid already and stays. Converted again, it would come out as two other
  // characters.
  const Case cases[] = {
      // cp437's é in the DIZ is converted like any list text...
      {"a DIZ in the code page", {"A.ZIP /b\r\n", {{"A.ZIP", "Caf\x82"}}}, utf8,
       "\xEF\xBB\xBF" "A.ZIP Caf\xC3\xA9\r\n"},
      // ...and a DIZ in UTF-8 already is not converted a second time.
      {"a DIZ in UTF-8", {"A.ZIP /b\r\n", {{"A.ZIP", "Caf\xC3\xA9"}}}, utf8,
       "\xEF\xBB\xBF" "A.ZIP Caf\xC3\xA9\r\n"},
  };
  expectCases(cases, sizeof cases / sizeof *cases);
}

// Under /u an unlisted file's name is written as a UTF-8 reader finds the
// file: where names are wide characters (Windows), the UTF-8 of its wide
// name, not the code-page spelling that the listing gives.
TEST(ArchiveDescriptions, UnderUUnlistedNamesAreTheDisksUtf8) {
  for (int form : {kNamesWide, kNamesAsBytes}) {
    SCOPED_TRACE(form);
    MemoryHost host;
    HostInUse use(&host);
    host.setNameForm(form);
    build(&host, {"A.ZIP Words\r\n", {{"CAF\x82.ZIP", "Coffee"}}});
    // Given under both name forms, so the form alone decides whether the UTF-8 spelling is used.
    // With names as bytes the 0x82 goes out unchanged, even into a file marked as UTF-8.
    host.setUtf8Name("C:\\AREA\\CAF\x82.ZIP", "CAF\xC3\xA9.ZIP");
    convertArea(theArea(), settingsOf([] { Switches s; s.utf8 = true; return s; }()), false);
    // The literal is split after \xBF because a hex escape runs on through any hex digits, and the
    // A of A.ZIP is one.
    EXPECT_EQ(std::string("\xEF\xBB\xBF" "A.ZIP Words\r\n") +
                  (form == kNamesWide ? "CAF\xC3\xA9.ZIP" : "CAF\x82.ZIP") + " Coffee\r\n",
              host.contents(kDescriptIon));
  }
}

TEST(ArchiveDescriptions, UnreadableArchivesAreCountedAndNamed) {
  MemoryHost host;
  HostInUse use(&host);
  build(&host, {"A.ZIP Words\r\n", {{"D.ZIP", "Dee"}}, {"PLAIN.TXT"}});
  host.addArchive("C:\\AREA\\B.ARJ", kArchiveUnreadable, "", "no reader for ARJ");
  host.addArchive("C:\\AREA\\C.ZIP", kArchiveUnreadable, "", "its FILE_ID.DIZ is shrunk");
  // An archive that was read but holds no description is not a failure: E.LZH gets no entry and is
  // missing from the count of 2.
  host.addArchive("C:\\AREA\\E.LZH", kArchiveNoMember, "");
  RunSettings settings = settingsOf({});
  AreaResult result = convertArea(theArea(), settings, false);
  EXPECT_EQ(kAreaWritten, result.outcome);
  EXPECT_EQ("A.ZIP Words\r\nD.ZIP Dee\r\n", host.contents(kDescriptIon));
  EXPECT_EQ(2, result.unreadableArchives);
  EXPECT_EQ(1, result.fromArchives);
  // Drops what the run itself wrote, so that the comparison below sees reportArea()'s text alone.
  // Its 2 descriptions are A.ZIP from the list and D.ZIP from its archive.
  host.clearOutput();
  reportArea(theArea(), result, false);
  EXPECT_EQ(
      "\r\n2 descriptions written to C:\\AREA\\descript.ion, of them 1 from archives"
      "\r\n2 archives could not be read: B.ARJ (no reader for ARJ), C.ZIP (its FILE_ID.DIZ is "
      "shrunk)",
      host.flushedOutput());
}

TEST(ArchiveDescriptions, OnlyTheFirstFewUnreadableAreNamed) {
  MemoryHost host;
  HostInUse use(&host);
  build(&host, {"A.ZIP Words\r\n", {}});
  // Starting at 10 keeps the numbers at two digits, so byte order is also number order: BAD10 is
  // named first and BAD21 would come last. The checks fix the first two and the last, not how many
  // are named between them.
  for (int i = 0; i < 12; ++i)
    host.addArchive("C:\\AREA\\BAD" + std::to_string(10 + i) + ".ARJ", kArchiveUnreadable, "",
                    "no reader for ARJ");
  AreaResult result = convertArea(theArea(), settingsOf({}), false);
  EXPECT_EQ(12, result.unreadableArchives);
  host.clearOutput();
  reportArea(theArea(), result, false);
  std::string said = host.flushedOutput();
  EXPECT_NE(std::string::npos, said.find("12 archives could not be read: BAD10.ARJ (no reader "
                                         "for ARJ), BAD11.ARJ (no reader for ARJ)"))
      << said;
  EXPECT_NE(std::string::npos, said.find(" more")) << said;
  EXPECT_EQ(std::string::npos, said.find("BAD21")) << said;
}

// A directory of more files than one batch holds is read again for the
// next: every archive still comes, in byte order.
TEST(ArchiveDescriptions, MoreFilesThanABatchStillComeInOrder) {
  MemoryHost host;
  HostInUse use(&host);
  build(&host, {"A.ZIP Words\r\n", {}});
  // More than one batch but no multiple of it, so the last reading is only partly filled.
  const int files = kNameBatch + kNameBatch / 2 + 3;
  std::string expected = "A.ZIP Words\r\n";
  std::vector<std::string> names;
  for (int i = 0; i < files; ++i) {
    char name[16];
    // Six padded digits make byte order the same as number order, which `expected` relies on
    // below. "F000012.ZIP" takes 12 bytes with its NUL.
    snprintf(name, sizeof name, "F%06d.ZIP", i);
    names.push_back(name);
  }
  // Added in an order of their own: the listing gives them in another.
  for (int i = 0; i < files; ++i) {
    // 7919 is prime, so the product visits each index once unless `files` is a multiple of it. The
    // product must also fit an int, which holds up to about 271,000 files.
    const std::string& name = names[(i * 7919) % files];
    host.addArchive(std::string(kArea) + name, kArchiveDescribed, "Number " + name.substr(1, 6));
  }
  for (const std::string& name : names)
    expected += name + " Number " + name.substr(1, 6) + "\r\n";
  AreaResult result = convertArea(theArea(), settingsOf({}), false);
  EXPECT_EQ(files, result.fromArchives);
  // Compared inside EXPECT_TRUE, so a failure prints the short message instead of both long texts.
  EXPECT_TRUE(host.contents(kDescriptIon) == expected) << "not every archive, or out of order";
}

TEST(DirectoryNames, ByteOrderOfTheNamesAsSpelt) {
  // The last two names need the bytes compared as unsigned: as signed chars 0x80 and 0xE9 are
  // negative and would sort before A. "B" before "B.ZIP" shows that a name which is the start of
  // another comes first.
  const char* const ordered[] = {"A.ZIP", "B", "B.ZIP", "Z.ZIP", "a.zip", "\x80.ZIP", "\xE9.ZIP"};
  for (size_t i = 0; i + 1 < sizeof ordered / sizeof *ordered; ++i) {
    EXPECT_LT(compareNames(ordered[i], ordered[i + 1]), 0) << ordered[i];
    EXPECT_GT(compareNames(ordered[i + 1], ordered[i]), 0) << ordered[i];
  }
  EXPECT_EQ(0, compareNames("SAME", "SAME"));
}

}  // namespace
