// A real file list from a public archive of MS-DOS era documents, converted
// in a tree built from the entries that stood beside it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert_e2e_support.h"
#include "e2e_harness.h"

namespace {

std::string folded(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return name;
}

struct Expected {
  std::string descriptIon;
  int exact = 0;
  int caseBlind = 0;
  int missing = 0;
};

// What a list of plain "NAME   description" lines, with LF line ends and no
// designators, becomes with the initial settings, read straight off the
// list and the names on disk.
Expected expectedFor(const std::string& list, const std::set<std::string>& onDisk) {
  std::set<std::string> foldedOnDisk;
  for (const std::string& name : onDisk)
    foldedOnDisk.insert(folded(name));
  Expected e;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    size_t space = line.find(' ');
    std::string name = line.substr(0, space);
    if (onDisk.count(name)) {
      ++e.exact;
    } else if (foldedOnDisk.count(folded(name))) {
      ++e.caseBlind;
    } else {
      ++e.missing;
      continue;
    }
    size_t text = line.find_first_not_of(' ', space);
    e.descriptIon += name + " " + line.substr(text) + "\r\n";
  }
  return e;
}

// The superhackerdocs list beside the entries that stood with it (names in
// another case than the list's), in `tree`.
void buildSuperHackerTree(const std::string& list, const std::string& entries, ScratchTree& tree,
                          std::set<std::string>* onDisk) {
  std::istringstream rows(entries);
  for (std::string row; std::getline(rows, row);) {
    size_t tab = row.find('\t');
    ASSERT_NE(std::string::npos, tab) << row;
    std::string kind = row.substr(0, tab);
    std::string name = row.substr(tab + 1);
    onDisk->insert(name);
    if (name == "FILES.BBS")
      tree.write(name, list);
    else if (kind == "dir")
      tree.makeDirectory(name);
    else
      tree.write(name, "");
  }
}

// The superhackerdocs list in a tree of its own, where the real data is.
class RealDataEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string source = realDataDirectory() + "/superhackerdocs";
    NEED_REAL_DATA(source, "FILES.BBS", "entries.tsv");
    list = readBytes(source + "/FILES.BBS");
    std::string entries = readBytes(source + "/entries.tsv");
    ASSERT_FALSE(list.empty());
    ASSERT_FALSE(entries.empty());
    buildSuperHackerTree(list, entries, tree, &onDisk);
  }

  std::string list;
  ScratchTree tree;
  std::set<std::string> onDisk;
};

TEST_F(RealDataEndToEnd, SuperHackerDocsList) {
  Expected expected = expectedFor(list, onDisk);
  ASSERT_EQ(15, expected.exact);
  ASSERT_EQ(111, expected.caseBlind);
  ASSERT_EQ(5, expected.missing);

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
  std::string written = readBytes(tree.path("descript.ion"));
  EXPECT_EQ(expected.descriptIon, written);
  EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
  EXPECT_EQ(newFileMode(), fileMode(tree.path("descript.ion")));

  // A few lines as they stand, whatever the derivation above says: the
  // first, one in CP866 kept byte for byte, the list's own entry last.
  EXPECT_EQ(0u, written.find("386.doc 80386 processor manual (Russian)\r\n"
                             "386TECH.doc Introduction in 80386 (Russian)\r\n"));
  EXPECT_NE(std::string::npos,
            written.find("\r\nTCPBOOK \x91\xa5\xac\xa5\xa9\xe1\xe2\xa2\xae \xaf\xe0\xae\xe2\xae"
                         "\xaa\xae\xab\xae\xa2 TCP/IP\r\n"));
  EXPECT_EQ(std::string::npos, written.find("NETBIOS.doc"));
  const std::string last = "\r\nfiles.bbs Description File\r\n";
  EXPECT_EQ(written.size() - last.size(), written.rfind(last));
  // The list itself and the tree beside it are as they were.
  EXPECT_EQ(list, readBytes(tree.path("FILES.BBS")));
  std::set<std::string> after(onDisk);
  after.insert("descript.ion");
  std::vector<std::string> left = listDirectory(tree.root());
  EXPECT_EQ(after, std::set<std::string>(left.begin(), left.end()));
}

// The text that Python's codec makes of `bytes` in code page `codePage`.
std::string pythonDecoded(const std::string& bytes, int codePage) {
  ScratchTree scratch;
  std::string in = scratch.write("in", bytes);
  std::string command = "python3 -c \"import sys; sys.stdout.buffer.write(open(sys.argv[1], "
                        "'rb').read().decode('cp" +
                        std::to_string(codePage) + "').encode('utf-8'))\" " + in;
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t got; pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, got);
  if (!pipe || pclose(pipe) != 0)
    ADD_FAILURE() << "python3 could not decode in cp" << codePage;
  return out;
}

// True for well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size())
      return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
        return false;
    unsigned char second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) ||
        (c == 0xF0 && second < 0x90) || c > 0xF4)
      return false;
    i += length;
  }
  return true;
}

// The name of `listed` as the disk spells it: the same, else the first in
// byte order that matches regardless of case; "" when none does.
std::string spelledOnDisk(const std::string& listed, const std::set<std::string>& onDisk) {
  if (onDisk.count(listed))
    return listed;
  for (const std::string& name : onDisk)
    if (folded(name) == folded(listed))
      return name;
  return "";
}

// For a file manager (/u866): UTF-8 with a byte-order mark, the Cyrillic
// text as Python's cp866 codec reads it, the names as the disk spells them.
TEST_F(RealDataEndToEnd, SuperHackerDocsInUtf8) {
  RunResult run = runProgram(tree.root(), {"/u866"});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(runOutputIn(tree.root(), findingLine()), run.output);
  std::string written = readBytes(tree.path("descript.ion"));
  ASSERT_EQ(0u, written.find("\xEF\xBB\xBF"));
  EXPECT_TRUE(isUtf8(written));
  EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));

  // Line by line: the disk's name, then the description that Python's
  // codec decodes from the list.
  std::string expected;
  std::istringstream lines(list);
  int entriesWritten = 0;
  for (std::string line; std::getline(lines, line);) {
    size_t space = line.find(' ');
    std::string name = spelledOnDisk(line.substr(0, space), onDisk);
    if (name.empty())
      continue;
    expected += name + " " + line.substr(line.find_first_not_of(' ', space)) + "\r\n";
    ++entriesWritten;
  }
  EXPECT_EQ(126, entriesWritten);
  EXPECT_EQ("\xEF\xBB\xBF" + pythonDecoded(expected, 866), written);

  // One line spelt out: "Семейство протоколов TCP/IP".
  std::string tcp = "TCPBOOK \xD0\xA1\xD0\xB5\xD0\xBC\xD0\xB5\xD0\xB9\xD1\x81\xD1\x82"
                    "\xD0\xB2\xD0\xBE \xD0\xBF\xD1\x80\xD0\xBE\xD1\x82\xD0\xBE\xD0\xBA"
                    "\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xB2 TCP/IP\r\n";
  EXPECT_EQ(pythonDecoded("TCPBOOK \x91\xa5\xac\xa5\xa9\xe1\xe2\xa2\xae \xaf\xe0\xae\xe2\xae"
                          "\xaa\xae\xab\xae\xa2 TCP/IP\r\n", 866),
            tcp);
  EXPECT_NE(std::string::npos, written.find("\n" + tcp));
  EXPECT_EQ(0u, written.find("\xEF\xBB\xBF" "386.DOC 80386 processor manual (Russian)\r\n"));
}

}  // namespace
