// A real file list from a public archive of MS-DOS era documents, converted
// in a tree built from the entries that stood beside it.
#include <gtest/gtest.h>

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

TEST(RealDataEndToEnd, SuperHackerDocsList) {
  std::string source = realDataDirectory() + "/superhackerdocs";
  NEED_REAL_DATA(source, "FILES.BBS", "entries.tsv");
  std::string list = readBytes(source + "/FILES.BBS");
  std::string entries = readBytes(source + "/entries.tsv");
  ASSERT_FALSE(list.empty());
  ASSERT_FALSE(entries.empty());

  ScratchTree tree;
  std::set<std::string> onDisk;
  std::istringstream rows(entries);
  for (std::string row; std::getline(rows, row);) {
    size_t tab = row.find('\t');
    ASSERT_NE(std::string::npos, tab) << row;
    std::string kind = row.substr(0, tab);
    std::string name = row.substr(tab + 1);
    onDisk.insert(name);
    if (name == "FILES.BBS")
      tree.write(name, list);
    else if (kind == "dir")
      tree.makeDirectory(name);
    else
      tree.write(name, "");
  }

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

}  // namespace
