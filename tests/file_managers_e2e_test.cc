// What today's file managers make of the DESCRIPT.ION that a run leaves:
// Double Commander and Far, read as they read it (their rules are below, as
// data), and /u and /k run after run on the real disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "convert_e2e_support.h"
#include "e2e_harness.h"

namespace {

const std::string kMark = "\xEF\xBB\xBF";

// ---- The readers ------------------------------------------------------------

struct Line {
  std::string name;
  std::string comment;  // nothing when the line holds a name alone
  bool hasComment;
};

// The lines of a description file: CR LF or LF ends one; a name in quotes
// runs to the next quote, any other to the first blank (a tab is no
// separator); the comment is everything after the name and its one blank.
std::vector<Line> splitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      continue;
    Line parsed;
    size_t nameEnd;
    if (line[0] == '"' && line.find('"', 1) != std::string::npos) {
      nameEnd = line.find('"', 1);
      parsed.name = line.substr(1, nameEnd - 1);
      ++nameEnd;
    } else {
      nameEnd = line.find(' ');
      if (nameEnd == std::string::npos)
        nameEnd = line.size();
      parsed.name = line.substr(0, nameEnd);
    }
    parsed.hasComment = nameEnd + 1 < line.size();
    parsed.comment = parsed.hasComment ? line.substr(nameEnd + 1) : "";
    lines.push_back(parsed);
  }
  return lines;
}

size_t utf8Sequence(const std::string& text, size_t at) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF                 ? 3
                  : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                 : 0;
  if (length == 0 || at + length > text.size())
    return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
      return 0;
  return length;
}

bool isValidUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    size_t length = utf8Sequence(text, at);
    if (length == 0)
      return false;
    at += length;
  }
  return true;
}

// Each byte that is no part of valid UTF-8 becomes `replacement`.
std::string replaceInvalid(const std::string& text, const std::string& replacement) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t length = utf8Sequence(text, at);
    if (length == 0) {
      out += replacement;
      ++at;
    } else {
      out += text.substr(at, length);
      at += length;
    }
  }
  return out;
}

// Code page 437's characters from 0x80 on that these cases use, in UTF-8.
std::string fromOem(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (static_cast<unsigned char>(c)) {
      case 0x82: out += "\xC3\xA9"; break;  // é
      case 0x8F: out += "\xC3\x85"; break;  // Å
      default: out += c; break;
    }
  }
  return out;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// What Double Commander (on Linux) shows for the file `name` on disk: it
// reads descript.ion in lower case alone; a mark or valid UTF-8 means
// UTF-8, anything else is read in its default encoding, UTF-8, so that
// code-page bytes show broken; names compare in their exact case, invalid
// UTF-8 as "?" on both sides; the last line of a name is the one shown,
// and one with nothing after its name is passed over.  "" for nothing.
std::string doubleCommanderShows(const std::string& directory, const std::string& name) {
  std::string path = directory + "/descript.ion";
  if (!fileExists(path))
    return "";
  std::string text = readBytes(path);
  bool marked = text.compare(0, kMark.size(), kMark) == 0;
  if (marked)
    text = text.substr(kMark.size());
  bool utf8 = marked || isValidUtf8(text);
  std::vector<Line> lines = splitLines(text);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (!line->hasComment || replaceInvalid(line->name, "?") != replaceInvalid(name, "?"))
      continue;
    return utf8 ? line->comment : replaceInvalid(line->comment, "\xEF\xBF\xBD");
  }
  return "";
}

// What Far shows: Descript.ion in any case; without a mark the file is OEM
// text (code page 437 here); names compare regardless of case; a line that
// begins with a blank continues the description above it.  The first line
// of a name is taken.
std::string farShows(const std::string& directory, const std::string& name) {
  for (const std::string& file : listDirectory(directory)) {
    if (upper(file) != "DESCRIPT.ION")
      continue;
    std::string text = readBytes(directory + "/" + file);
    bool marked = text.compare(0, kMark.size(), kMark) == 0;
    text = marked ? text.substr(kMark.size()) : fromOem(text);
    std::string key = upper(marked ? name : fromOem(name));
    std::vector<Line> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (upper(lines[i].name) != key || !lines[i].hasComment)
        continue;
      std::string comment = lines[i].comment;
      for (size_t j = i + 1; j < lines.size() && lines[j].name.empty(); ++j)
        comment += " " + lines[j].comment;
      return comment;
    }
  }
  return "";
}

// ---- The rules as data ----------------------------------------------------------

struct ReaderCase {
  const char* why;
  std::vector<std::string> switches;
  std::vector<std::string> files;  // on disk, as their bytes are
  std::string list;
  std::string written;  // descript.ion after the run
  std::string file;     // the file looked at
  std::string doubleCommander;  // what each reader shows for it
  std::string far;
  bool bytesOnDisk;  // the case needs names on disk as bytes: the Linux host's
};

const ReaderCase kReaderCases[] = {
    {"a code-page description under /u", {"/u"}, {"A.ZIP"}, "A.ZIP Caf\x82 cr\x8fme\r\n",
     kMark + "A.ZIP Caf\xC3\xA9 cr\xC3\x85me\r\n", "A.ZIP", "Caf\xC3\xA9 cr\xC3\x85me",
     "Caf\xC3\xA9 cr\xC3\x85me", false},
    {"without /u Far reads OEM text; Double Commander shows it broken", {}, {"A.ZIP"},
     "A.ZIP Caf\x82\r\n", "A.ZIP Caf\x82\r\n", "A.ZIP", "Caf\xEF\xBF\xBD", "Caf\xC3\xA9", false},
    {"/u writes the name as the disk spells it", {"/u"}, {"readme.txt"}, "README.TXT Read me\r\n",
     kMark + "readme.txt Read me\r\n", "readme.txt", "Read me", "Read me", false},
    {"without /u the list's case, which Double Commander does not match", {}, {"readme.txt"},
     "README.TXT Read me\r\n", "README.TXT Read me\r\n", "readme.txt", "", "Read me", false},
    {"a name in code-page bytes on disk is written as those bytes", {"/u"},
     {"R\x82SUM\x82.TXT"}, "R\x82SUM\x82.TXT My r\x82sum\x82\r\n",
     kMark + "R\x82SUM\x82.TXT My r\xC3\xA9sum\xC3\xA9\r\n", "R\x82SUM\x82.TXT",
     "My r\xC3\xA9sum\xC3\xA9", "My r\xC3\xA9sum\xC3\xA9", true},
    {"a UTF-8 name on disk found from the list's code page", {"/u"}, {"CAF\xC3\xA9.TXT"},
     "CAF\x82.TXT Menu\r\n", kMark + "CAF\xC3\xA9.TXT Menu\r\n", "CAF\xC3\xA9.TXT", "Menu",
     "Menu", true},
    {"/u writes a file once, its first entry, as 4DOS shows it", {"/u"}, {"A.ZIP"},
     "A.ZIP First\r\na.zip Second\r\n", kMark + "A.ZIP First\r\n", "A.ZIP", "First", "First", false},
    {"without /u both lines: Double Commander shows the last", {}, {"A.ZIP"},
     "A.ZIP First\r\nA.ZIP Second\r\n", "A.ZIP First\r\nA.ZIP Second\r\n", "A.ZIP", "Second",
     "First", false},
};

TEST(FileManagersRead, WhatEachReaderShows) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.why);
    if (c.bytesOnDisk && runsUnderRunner())
      continue;  // Windows names are wide characters, not bytes
    ScratchTree tree;
    tree.write("FILES.BBS", c.list);
    for (const std::string& file : c.files)
      tree.write(file, "");
    RunResult result = runProgram(tree.root(), c.switches);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(c.written, readBytes(tree.path("descript.ion")));
    EXPECT_EQ(c.doubleCommander, doubleCommanderShows(tree.root(), c.file));
    EXPECT_EQ(c.far, farShows(tree.root(), c.file));
  }
}

// ---- /u and /k, run after run ---------------------------------------------------

class FileManagersEndToEnd : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& switches) {
    return runProgram(tree.root(), switches);
  }
  std::string written() const { return readBytes(tree.path("descript.ion")); }
  std::string descriptionPath() const { return dosPathOf(tree.root()) + "\\descript.ion"; }
  ScratchTree tree;
};

// An old DESCRIPT.ION in upper case is read for /k, then replaced: on
// Linux by descript.ion in lower case, the one name Double Commander reads
// there, with the old file's mode and DOS attributes; the upper-case one is
// gone.  Windows keeps the spelling.
TEST_F(FileManagersEndToEnd, UpperCaseOldFileUnderKeep) {
  tree.write("FILES.BBS", "A.ZIP From the list\r\n");
  tree.write("A.ZIP", "");
  tree.write("B.ZIP", "");
  std::string old = tree.write("DESCRIPT.ION", "B.ZIP Typed by hand\r\n");
  ASSERT_TRUE(setDosAttributes(old, "0x22"));
  ASSERT_EQ(0, chmod(old.c_str(), 0640));
  RunResult result = run({"/k"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), result.output);
  const std::string name = replacedSpelling("DESCRIPT.ION");
  EXPECT_EQ("A.ZIP From the list\r\nB.ZIP Typed by hand\r\n", readBytes(tree.path(name)));
  std::vector<std::string> names = {"A.ZIP", "B.ZIP", "FILES.BBS"};
  names.insert(runsUnderRunner() ? names.begin() + 2 : names.end(), name);
  EXPECT_EQ(names, listDirectory(tree.root()));
  if (!runsUnderRunner()) {
    EXPECT_EQ("0x22", dosAttributes(tree.path(name)));
    EXPECT_EQ(0640, fileMode(tree.path(name)));
    EXPECT_EQ("From the list", doubleCommanderShows(tree.root(), "A.ZIP"));
  }
}

// A hand-typed entry stays on every later /u /k run, under the name the
// disk gives it, in raw bytes or UTF-8; a plain /k run after them leaves
// the UTF-8 file alone.
TEST_F(FileManagersEndToEnd, HandTypedEntriesStayRunAfterRun) {
  SKIP_UNDER_RUNNER("names on disk in raw bytes and in UTF-8 are the Linux host's");
  tree.write("FILES.BBS", "A.ZIP From the list\r\n");
  tree.write("A.ZIP", "");
  tree.write("R\x82SUM\x82.TXT", "");
  tree.write("b.txt", "");
  tree.write("CAF\xC3\xA9.TXT", "");
  tree.write("descript.ion",
             "R\x82SUM\x82.TXT Typed r\x82sum\x82\r\n"
             "B.TXT Typed, lower case on disk\r\n"
             "CAF\x82.TXT Typed caf\x82\r\n"
             "GONE.TXT Its file is gone\r\n");
  const std::string expected = kMark +
                               "A.ZIP From the list\r\n"
                               "R\x82SUM\x82.TXT Typed r\xC3\xA9sum\xC3\xA9\r\n"
                               "b.txt Typed, lower case on disk\r\n"
                               "CAF\xC3\xA9.TXT Typed caf\xC3\xA9\r\n";
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    RunResult result = run({"/u", "/k"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(runOutputIn(tree.root(), findingLine()), result.output);
    EXPECT_EQ(expected, written());
    EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
  }
  EXPECT_EQ("Typed r\xC3\xA9sum\xC3\xA9", doubleCommanderShows(tree.root(), "R\x82SUM\x82.TXT"));
  EXPECT_EQ("Typed, lower case on disk", doubleCommanderShows(tree.root(), "b.txt"));

  // Plain /k would keep UTF-8 entries as code-page text: refused.
  RunResult result = run({"/k"});
  EXPECT_EQ(2, result.status);
  EXPECT_EQ(runOutputIn(tree.root(),
                        "\nThe old " + descriptionPath() + " is UTF-8: convert it with /u."),
            result.output);
  EXPECT_EQ(expected, written());
  EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
  result = run({"/k", "/v"});
  EXPECT_EQ(2, result.status);
  EXPECT_NE(std::string::npos,
            result.output.find(descriptionPath() +
                               " is UTF-8 and, without /u, was left as it was"));
  // Without /k nothing old is read, as ever.
  EXPECT_EQ(0, run({}).status);
  EXPECT_EQ("A.ZIP From the list\r\n", written());
}

// An old UTF-8 entry (from an earlier run, or typed in a file manager)
// whose file the disk spells in the list's code page is found so.
TEST_F(FileManagersEndToEnd, KeptUtf8NameFindsTheCodePageFile) {
  SKIP_UNDER_RUNNER("names on disk in raw bytes and in UTF-8 are the Linux host's");
  tree.write("FILES.BBS", "A.ZIP a\r\n");
  tree.write("A.ZIP", "");
  tree.write("R\x82SUM\x82.TXT", "");
  tree.write("descript.ion", kMark + "R\xC3\xA9SUM\xC3\xA9.TXT Typed\r\n\"gone \xC3\xA9.txt\" x\r\n");
  EXPECT_EQ(0, run({"/u", "/k"}).status);
  EXPECT_EQ(kMark + "A.ZIP a\r\nR\x82SUM\x82.TXT Typed\r\n", written());
}

// Plain /k leaves an old UTF-8 file as it was, on every host.
TEST_F(FileManagersEndToEnd, MarkedOldFileUnderPlainKeepIsLeftAlone) {
  tree.write("FILES.BBS", "A.ZIP From the list\r\nA.ZIP Twice\r\n");
  tree.write("A.ZIP", "");
  tree.write("B.ZIP", "");
  tree.write("descript.ion", kMark + "B.ZIP Typed\r\n");
  RunResult result = run({"/k"});
  EXPECT_EQ(2, result.status);
  EXPECT_EQ(runOutputIn(tree.root(),
                        "\nThe old " + descriptionPath() + " is UTF-8: convert it with /u."),
            result.output);
  EXPECT_EQ(kMark + "B.ZIP Typed\r\n", written());
  result = run({"/k", "/u", "/v"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(runOutputIn(tree.root(), std::string(findingLine()) + "\n2 descriptions written to " +
                                         descriptionPath() + ", 1 of them kept from the old one" +
                                         "\n1 list line passed over: 1 listed twice"),
            result.output);
  EXPECT_EQ(kMark + "A.ZIP From the list\r\nB.ZIP Typed\r\n", written());
}

// Under /u an old file without a mark is UTF-8 when its bytes are; else it
// is in the list's code page.
TEST_F(FileManagersEndToEnd, UnmarkedOldFileReadAsItsBytesAre) {
  tree.write("FILES.BBS", "A.ZIP a\r\n");
  tree.write("A.ZIP", "");
  tree.write("b.txt", "");
  tree.write("descript.ion", "b.txt Caf\xC3\xA9, from a file manager\r\n");
  EXPECT_EQ(0, run({"/u", "/k"}).status);
  EXPECT_EQ(kMark + "A.ZIP a\r\nb.txt Caf\xC3\xA9, from a file manager\r\n", written());
  tree.write("descript.ion", "b.txt Caf\x82 \xC3\xA9\r\n");
  EXPECT_EQ(0, run({"/u", "/k"}).status);
  EXPECT_EQ(kMark + "A.ZIP a\r\nb.txt Caf\xC3\xA9 \xE2\x94\x9C\xE2\x8C\x90\r\n", written());
}

// /u writes each file once; /v counts the later lines.  An old entry of a
// file that the list names is described anew, never kept beside it.
TEST_F(FileManagersEndToEnd, EachFileOnceUnderUtf8) {
  SKIP_UNDER_RUNNER("names on disk in raw bytes and in UTF-8 are the Linux host's");
  tree.write("FILES.BBS",
             "A.ZIP First\r\nB.ZIP b\r\na.zip Second\r\nA.ZIP Third\r\n"
             "C\x82.TXT c\r\n");
  tree.write("A.ZIP", "");
  tree.write("B.ZIP", "");
  tree.write("C\xC3\xA9.TXT", "");
  tree.write("descript.ion", "C\xC3\xA9.TXT Old\r\nB.ZIP Old b\r\n");
  RunResult result = run({"/u", "/k", "/v"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(runOutputIn(tree.root(), std::string(findingLine()) + "\n3 descriptions written to " +
                                         descriptionPath() +
                                         "\n2 list lines passed over: 2 listed twice"),
            result.output);
  EXPECT_EQ(kMark + "A.ZIP First\r\nB.ZIP b\r\nC\xC3\xA9.TXT c\r\n", written());

  // Without /u the list's lines as they come.
  EXPECT_EQ(0, run({}).status);
  EXPECT_EQ("A.ZIP First\r\nB.ZIP b\r\na.zip Second\r\nA.ZIP Third\r\n", written());
}

}  // namespace
