// Reading COMPRESS.CFG: which entries count on which system, what each
// keeps, and which archive each one takes.  The files here are laid out
// as Maximus 3.03's and Maximus NG's own are (prefixed lines, comments
// after values, tabs), written for these tests.
#include "convert/compress_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_host.h"

namespace {

// Puts COMPRESS.CFG texts into an in-memory host, reads them through readCompressConfig and
// compares the outcome as plain text. readConfig does one such read and gathers the answer, the
// entries and, when the read fails, the message; describe turns the entries into lines that the
// tables of cases can spell out. The last two tests call the reader themselves, one for a path
// that holds no file, the other to go on to archiverFor, which picks an entry by an archive's
// bytes. Every read fills the same g_table, so its entries have to be taken out before the next
// read.
const char kConfigPath[] = "C:\\MAX\\COMPRESS.CFG";

// One table for every test: it takes its room once for the run.
ArchiverTable g_table;

// The outcome of one readConfig call, kept apart from g_table so that it outlasts the next read.
// said stays empty when the answer is kConfigRead.
struct Read {
  ConfigAnswer answer;
  std::vector<Archiver> entries;
  std::string said;
};

// Standard output without the host's carriage returns.
std::string saidBy(MemoryHost* host) {
  std::string said;
  // Dropping each CR lets the expected messages be written with a bare \n.
  for (char c : host->flushedOutput())
    if (c != '\r')
      said += c;
  return said;
}

// The host lives only as long as this call, so whatever a test wants to see of the table or the
// output has to be in the returned Read.
Read readConfig(const std::string& text, ArchiverSystem system) {
  MemoryHost host;
  HostInUse use(&host);
  host.addFile(kConfigPath, text);
  Read read;
  ConfigRead got = readCompressConfig(kConfigPath, &g_table, system);
  read.answer = got.answer;
  // After a failed read this loop still runs; the tests of unusable files rely on count being 0
  // then, which leaves entries empty.
  for (int i = 0; i < g_table.count; ++i) {
    Archiver entry;
    loadArchiver(g_table, i, &entry);
    read.entries.push_back(entry);
  }
  // The message is asked for only on failure, and saidBy has to run while the host still exists.
  // It takes all the flushed output, so anything the read itself had written would show up in the
  // comparison too.
  if (got.answer != kConfigRead) {
    sayConfigProblem(got, kConfigPath, system);
    read.said = saidBy(&host);
  }
  return read;
}

// Writes an Ident back in the file's own form, offset in decimal and bytes as lower-case hex, high
// half first: offset -2 with the byte 0xfe gives "-2,fe". An Ident given as FeEd therefore
// compares as feed.
std::string identOf(const Archiver& entry) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = std::to_string(entry.identOffset) + ",";
  for (int i = 0; i < entry.identLength; ++i) {
    text += kHex[entry.ident[i] >> 4];
    text += kHex[entry.ident[i] & 15];
  }
  return text;
}

// "NAME ident extract" of each entry, in the file's order.
std::vector<std::string> describe(const Read& read) {
  std::vector<std::string> lines;
  for (const Archiver& entry : read.entries)
    lines.push_back(std::string(entry.name) + " " + identOf(entry) + " " + entry.extract);
  return lines;
}

// Two entries in the way of 3.03's file: the comment block, unprefixed
// lines that count everywhere, DOS and OS2 lines, an entry that only DOS
// has (its Archiver and End lines prefixed too).
const char kOldLayout[] =
    "; COMPRESS.CFG for the tests\r\n"
    ";\r\n"
    "\r\n"
    "Archiver ARC\r\n"
    "        Extension       ARC\r\n"
    "        Ident           0,1a\r\n"
    "DOS     Extract         pkunpak /r %a %f\r\n"
    "OS2     Extract         arc2 xw %a %f\r\n"
    "End Archiver\r\n"
    "\r\n"
    "DOS Archiver PAK\r\n"
    "DOS     Ident           -2,fe\r\n"
    "DOS     Extract         pak e /wn %a %f\r\n"
    "DOS End Archiver\r\n"
    "\r\n"
    "Archiver ZIP\r\n"
    "        Ident           0,504b0304                      ; \"PK^c^d\"\r\n"
    "        Extract         pkunzip -n %a %f\r\n"
    "End Archiver\r\n";

// The way of NG's: UNIX lines after the others, with tabs, and an Extract
// without %f.
const char kNewLayout[] =
    "Archiver ZIP\n"
    "        Ident           0,504b0304\n"
    "        Extract         pkunzip -n %a %f\n"
    "UNIX\tExtract\t\t/usr/bin/unzip -o %a\n"
    "End Archiver\n"
    "Archiver LH113\n"
    "        Ident           2,2d6c68\n"
    "DOS     Extract         lha e /m %a %f\n"
    "UNIX\tExtract\t\t/usr/bin/lha x %a -o\n"
    "End Archiver\n"
    "Archiver ARJ\n"
    "        Ident           0,60ea\n"
    "UNIX    Add             --- arj not supported under UNIX, either ---\n"
    "UNIX    Extract         /usr/bin/arj e %a\n"
    "End Archiver\n";

// In the new layout Windows keeps ZIP alone: LH113 has Extract lines for DOS and UNIX only and ARJ
// just a UNIX one, so neither has a command for NT, and DOS lines don't stand in for it. On Linux
// ZIP has two Extract lines that count, and the later, prefixed one wins.
TEST(CompressConfig, EachSystemTakesItsOwnLinesAndTheUnprefixed) {
  struct Case {
    const char* why;
    const char* text;
    ArchiverSystem system;
    std::vector<std::string> entries;
  } cases[] = {
      {"old layout on DOS", kOldLayout, kSystemDos,
       {"ARC 0,1a pkunpak /r %a %f", "PAK -2,fe pak e /wn %a %f", "ZIP 0,504b0304 pkunzip -n %a %f"}},
      {"old layout on OS/2", kOldLayout, kSystemOs2,
       {"ARC 0,1a arc2 xw %a %f", "ZIP 0,504b0304 pkunzip -n %a %f"}},
      // ARC has no Extract for Linux, PAK no entry: only the unprefixed
      // ZIP is left, whose DOS program Linux won't find.
      {"old layout on Linux", kOldLayout, kSystemUnix, {"ZIP 0,504b0304 pkunzip -n %a %f"}},
      {"new layout on Linux", kNewLayout, kSystemUnix,
       {"ZIP 0,504b0304 /usr/bin/unzip -o %a", "LH113 2,2d6c68 /usr/bin/lha x %a -o",
        "ARJ 0,60ea /usr/bin/arj e %a"}},
      {"new layout on Windows", kNewLayout, kSystemNt, {"ZIP 0,504b0304 pkunzip -n %a %f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Read read = readConfig(c.text, c.system);
    EXPECT_EQ(kConfigRead, read.answer);
    // Comparing whole vectors also checks the number of entries and their order in the file.
    EXPECT_EQ(c.entries, describe(read));
  }
}

// Every case is read for kSystemUnix, so lines prefixed UNIX and unprefixed ones both count. Where
// both set the same value, position in the file decides: "second" wins although the line before it
// names the system.
TEST(CompressConfig, KeywordsAndValuesAsMaximusReadsThem) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<std::string> entries;
  } cases[] = {
      {"keywords and systems in any case",
       "archiver Z\nIDENT 0,41\nunix extract u %a\nend archiver\n", {"Z 0,41 u %a"}},
      {"a later line replaces an earlier one, whatever its system",
       "Archiver Z\nIdent 0,41\nUNIX Extract first %a\nExtract second %a\nIdent 1,42\nEnd Archiver\n",
       {"Z 1,42 second %a"}},
      {"negative offsets, hex in either case",
       "Archiver Z\nIdent -3,FeEd\nExtract u %a\nEnd Archiver\n", {"Z -3,feed u %a"}},
      {"an entry without Ident or Extract is passed over",
       "Archiver A\nExtract a %a\nEnd Archiver\nArchiver B\nIdent 0,42\nEnd Archiver\n"
       "Archiver C\nIdent 0,43\nExtract c %a\nEnd Archiver\n",
       {"C 0,43 c %a"}},
      {"a comment ends the value; blanks around it go",
       "Archiver Z\t; the Z packer\n  Ident\t0,5a ; Z\n\tExtract  z  x %a %f   ;x\nEnd Archiver\n",
       {"Z 0,5a z  x %a %f"}},
      {"lines outside an entry and unknown keywords say nothing",
       "Ident 0,41\nExtract stray %a\nArchiver Z\nView z v %a\nExtension Z\nIdent 0,5a\n"
       "Extract z %a\nEnd Archiver\nExtract after %a\n",
       {"Z 0,5a z %a"}},
      {"an entry cut short by the next Archiver line is kept",
       "Archiver Y\nIdent 0,59\nExtract y %a\nArchiver Z\nIdent 0,5a\nExtract z %a\n",
       {"Y 0,59 y %a", "Z 0,5a z %a"}},
      {"a last line without a line end, and a Ctrl-Z after it",
       std::string("Archiver Z\nIdent 0,5a\nExtract z %a") + "\x1a" + "junk",
       {"Z 0,5a z %a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Read read = readConfig(c.text, kSystemUnix);
    EXPECT_EQ(kConfigRead, read.answer);
    EXPECT_EQ(c.entries, describe(read));
  }
}

TEST(CompressConfig, AFileThatCantBeUsedIsSaid) {
  std::string many;
  // One entry more than the table holds, each complete and valid, so that their number is the only
  // thing wrong. The expected message spells out 32, so a change of kArchiversMost needs that row
  // changed as well.
  for (int i = 0; i < kArchiversMost + 1; ++i)
    many += "Archiver A" + std::to_string(i) + "\nIdent 0,41\nExtract a %a\nEnd Archiver\n";
  // The two values that are too long sit just past their limits: an Extract of kExtractSize
  // characters is already refused, and 2 * kIdentMost + 2 hex digits make kIdentMost + 1 bytes. In
  // the first case ARJ has an Ident that counts for NT but no Extract, and PAK is for DOS alone.
  struct Case {
    const char* why;
    std::string text;
    ConfigAnswer answer;
    std::string said;
  } cases[] = {
      {"nothing for this system",
       "DOS Archiver PAK\nDOS Ident -2,fe\nDOS Extract pak e %a %f\nDOS End Archiver\n"
       "Archiver ARJ\nIdent 0,60ea\nUNIX Extract arj e %a\nEnd Archiver\n",
       kConfigNoArchiver,
       "\nC:\\MAX\\COMPRESS.CFG has no archiver with Ident and Extract for NT."},
      {"an empty file", "", kConfigNoArchiver,
       "\nC:\\MAX\\COMPRESS.CFG has no archiver with Ident and Extract for NT."},
      {"an Extract too long to keep",
       "Archiver LONG\nIdent 0,41\nExtract " + std::string(kExtractSize, 'x') + "\nEnd Archiver\n",
       kConfigTooLong, "\nC:\\MAX\\COMPRESS.CFG: the Extract or Ident of LONG is too long."},
      {"an Ident too long to keep",
       "Archiver LONG\nIdent 0," + std::string(2 * kIdentMost + 2, '4') + "\nExtract a %a\nEnd Archiver\n",
       kConfigTooLong, "\nC:\\MAX\\COMPRESS.CFG: the Extract or Ident of LONG is too long."},
      {"more entries than the table holds", many, kConfigTooMany,
       "\nC:\\MAX\\COMPRESS.CFG has more than 32 archivers for NT."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Read read = readConfig(c.text, kSystemNt);
    EXPECT_EQ(c.answer, read.answer);
    // A refused file leaves no entries behind, not even the good ones that came before the one too
    // many.
    EXPECT_TRUE(read.entries.empty());
    EXPECT_EQ(c.said, read.said);
  }
}

TEST(CompressConfig, AMissingFileIsSaid) {
  // readConfig would add the file it reads, so this test sets up its own host and leaves it
  // without files.
  MemoryHost host;
  HostInUse use(&host);
  ConfigRead got = readCompressConfig("C:\\MAX\\NONE.CFG", &g_table, kSystemUnix);
  EXPECT_EQ(kConfigUnreadable, got.answer);
  sayConfigProblem(got, "C:\\MAX\\NONE.CFG", kSystemUnix);
  EXPECT_EQ("\nCan't read C:\\MAX\\NONE.CFG!", saidBy(&host));
}

// Entries are tried from the last: PAK's mark at the end wins over ARC's
// first byte, which a PAK archive shares; a file shorter than an Ident's
// reach matches none.
TEST(CompressConfig, TheLastEntryWhoseIdentMatchesTakesTheArchive) {
  // A negative offset counts so that -2 is the last byte, not the one before it. PAK's sample has
  // 7 bytes and its fe at index 6, which is 7 - 2 + 1; TAIL's has 5, and -3 gives index 3, where
  // ab cd begins. TAIL's sample also starts with ARC's 1a, so it too depends on the later entry
  // winning.
  const std::string text =
      "Archiver ARC\nIdent 0,1a\nExtract arc %a\nEnd Archiver\n"
      "Archiver PAK\nIdent -2,fe\nExtract pak %a\nEnd Archiver\n"
      "Archiver LHA\nIdent 2,2d6c68\nExtract lha %a\nEnd Archiver\n"
      "Archiver TAIL\nIdent -3,abcd\nExtract tail %a\nEnd Archiver\n";
  struct Case {
    const char* why;
    std::string bytes;
    std::string archiver;  // "" for none
  } cases[] = {
      {"ARC", "\x1a\x08rest of it", "ARC"},
      {"PAK: ARC's first byte, PAK's last", "\x1a\x0arest\xfe", "PAK"},
      {"LHA at offset 2", "xx-lh5-", "LHA"},
      {"the last two bytes", "\x1a..\xab\xcd", "TAIL"},
      {"nothing matches", "PK\x03\x04", ""},
      {"shorter than the Ident", "x", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryHost host;
    HostInUse use(&host);
    host.addFile(kConfigPath, text);
    // Each case has a new host, so the configuration is added and read again; without a good read
    // the index below would mean nothing.
    ASSERT_EQ(kConfigRead, readCompressConfig(kConfigPath, &g_table, kSystemUnix).answer);
    host.addFile("C:\\AREA\\FILE", c.bytes);
    int handle = openShared("C:\\AREA\\FILE");
    ASSERT_GE(handle, 0);
    // The size is handed over beside the handle; offsets from the end and the check for files that
    // are too short both depend on it.
    int index = archiverFor(g_table, handle, c.bytes.size());
    closeHandle(handle);
    std::string name;
    // A negative index means that no entry matched; name then stays empty, which is how the cases
    // write "none".
    if (index >= 0) {
      Archiver entry;
      loadArchiver(g_table, index, &entry);
      name = entry.name;
    }
    EXPECT_EQ(c.archiver, name);
  }
}

}  // namespace
