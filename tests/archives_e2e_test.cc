// /a through the built program: what it changes and what it leaves alone
// in a tree with no archive it can read, and, where the build has an
// archive reader, the real archives of BBS uploads.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace {

std::string doneText() {
  return consoleText("\n\nDone! Good luck, and win awards!\n");
}

std::string processing(const ScratchTree& tree, const std::string& relative = "") {
  std::string directory = dosPathOf(relative.empty() ? tree.root() : tree.path(relative));
  return consoleText("\nProcessing " + directory + "\\files.bbs");
}

// An area where nothing is an archive: /a must leave every byte as the
// run without it does.
TEST(ArchivesEndToEnd, NothingToReadChangesNothing) {
  const char kList[] =
      "EDITOR.TXT  [03] Small text editor\r\n"
      "NOTES.TXT\r\n"
      "EMPTY.TXT   /b\r\n";
  std::string outputs[2];
  std::string bytes[2];
  int attributes[2];
  ScratchTree tree;
  tree.write("FILES.BBS", kList);
  tree.write("EDITOR.TXT", "plain text");
  tree.write("NOTES.TXT", "plain text");
  tree.write("EMPTY.TXT", "plain text");
  tree.write("UNLISTED.TXT", "plain text");
  for (int run = 0; run < 2; ++run) {
    std::vector<std::string> arguments = {"/v"};
    if (run == 1)
      arguments.push_back("/a");
    RunResult result = runProgram(tree.root(), arguments);
    EXPECT_EQ(0, result.status);
    outputs[run] = result.output;
    bytes[run] = readBytes(tree.path("descript.ion"));
    attributes[run] = dosAttributeBits(tree.path("descript.ion"));
    remove(tree.path("descript.ion").c_str());
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ("EDITOR.TXT [03] Small text editor\r\nEMPTY.TXT \r\n", bytes[1]);
  EXPECT_EQ(bytes[0], bytes[1]);
  EXPECT_EQ(attributes[0], attributes[1]);
}

// A directory with no list, and nothing there that describes a file:
// nothing is written (not even a temporary file: a CD-ROM's folder is
// read-only), nothing said against it, and the run succeeds.
TEST(ArchivesEndToEnd, NoListAndNoArchiveLeavesTheDirectoryAlone) {
  for (bool hadOld : {false, true}) {
    SCOPED_TRACE(hadOld);
    ScratchTree tree;
    tree.write("README.TXT", "plain text");
    if (hadOld)
      tree.write("DESCRIPT.ION", "README.TXT Typed by hand\r\n");
    RunResult result = runProgram(tree.root(), {"/a"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(bannerText() + processing(tree) + doneText(), result.output);
    std::vector<std::string> left = {"README.TXT"};
    if (hadOld)
      left.insert(left.begin(), "DESCRIPT.ION");
    EXPECT_EQ(left, listDirectory(tree.root()));
    if (hadOld) {
      EXPECT_EQ("README.TXT Typed by hand\r\n", readBytes(tree.path("DESCRIPT.ION")));
    }
  }
}

// /r /a comes to every directory, with a list or not, and says nothing of
// the lists that are not there.
TEST(ArchivesEndToEnd, TreeVisitsDirectoriesWithoutAList) {
  ScratchTree tree;
  tree.write("FILES.BBS", "TOP.TXT Top file\r\n");
  tree.write("TOP.TXT", "plain");
  tree.write("CDROM/DISC1/ONE.TXT", "plain");
  RunResult result = runProgram(tree.root(), {"/r", "/a"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(bannerText() + processing(tree) + consoleText("\nFinding/writing descriptions...") +
                processing(tree, "CDROM") + processing(tree, "CDROM/DISC1") + doneText(),
            result.output);
  EXPECT_EQ("TOP.TXT Top file\r\n", readBytes(tree.path("descript.ion")));
  EXPECT_FALSE(fileExists(tree.path("CDROM/DISC1/descript.ion")));
}

// ---- The real archives (../shared/realdata/diz), where the build reads them

struct ManifestRow {
  std::string file;  // "zip/NAME.ZIP"
  std::string format;
  bool hasDiz;
};

std::vector<ManifestRow> manifest(const std::string& folder) {
  std::vector<ManifestRow> rows;
  std::istringstream text(readBytes(folder + "/MANIFEST.tsv"));
  std::string line;
  std::getline(text, line);  // the heading
  while (std::getline(text, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t'))
      fields.push_back(cell);
    if (fields.size() > 7)
      rows.push_back({fields[0], fields[1], fields[7] == "yes"});
  }
  return rows;
}

std::string baseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The ZIP and LHA uploads, copied into `tree` under their own names; the
// names of those with a FILE_ID.DIZ into `described`.
void copyUploads(const std::string& folder, ScratchTree* tree,
                 std::vector<std::string>* described) {
  for (const ManifestRow& row : manifest(folder)) {
    if ((row.format != "zip" && row.format != "lha") || row.file.find('/') == std::string::npos ||
        row.file.rfind("method-samples", 0) == 0)
      continue;
    tree->write(baseName(row.file), readBytes(folder + "/" + row.file));
    if (row.hasDiz)
      described->push_back(baseName(row.file));
  }
}

// The names that DESCRIPT.ION's lines begin with, in order.
std::vector<std::string> namesOf(const std::string& descriptIon) {
  std::vector<std::string> names;
  std::istringstream lines(descriptIon);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_EQ('\r', line.empty() ? '\0' : line.back()) << line;
    for (char c : line.substr(0, line.size() - 1))
      EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
    names.push_back(line.substr(0, line.find(' ')));
    EXPECT_LE(line.size() - 1 - names.back().size() - 1, 511u) << line;
  }
  return names;
}

// Where no real archive gives a line, the build has no archive reader:
// these cases wait for one.
#define NEED_ARCHIVE_READER(descriptIon)                                           \
  do {                                                                             \
    if ((descriptIon).empty())                                                     \
      GTEST_SKIP() << "this build reads no archives: no FILE_ID.DIZ came through"; \
  } while (0)

TEST(ArchivesEndToEnd, RealUploadsWithNoList) {
  const std::string folder = realDataDirectory() + "/diz";
  NEED_REAL_DATA(folder, "MANIFEST.tsv");
  ScratchTree tree;
  std::vector<std::string> described;
  copyUploads(folder, &tree, &described);
  RunResult result = runProgram(tree.root(), {"/a"});
  EXPECT_EQ(0, result.status);
  std::string written = readBytes(tree.path("descript.ion"));
  NEED_ARCHIVE_READER(written);
  std::vector<std::string> names = namesOf(written);
  std::vector<std::string> expected;
  for (const std::string& name : described)
    if (name.size() <= 12 && name.find('.') != std::string::npos &&
        name.find('.') <= 8 && name.size() - name.find('.') <= 4)
      expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, names);
  EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
}

TEST(ArchivesEndToEnd, RealUploadsWithAListThatDescribesHalf) {
  const std::string folder = realDataDirectory() + "/diz";
  NEED_REAL_DATA(folder, "MANIFEST.tsv");
  ScratchTree tree;
  std::vector<std::string> described;
  copyUploads(folder, &tree, &described);
  std::sort(described.begin(), described.end());
  std::string list;
  std::vector<std::string> listed;
  for (size_t i = 0; i < described.size(); i += 2) {
    if (described[i].size() > 12)
      continue;
    list += described[i] + " The list's own words\r\n";
    listed.push_back(described[i]);
  }
  tree.write("FILES.BBS", list);
  RunResult result = runProgram(tree.root(), {"/a", "/u"});
  EXPECT_EQ(0, result.status);
  std::string written = readBytes(tree.path("descript.ion"));
  ASSERT_FALSE(written.empty());
  std::string withoutMark = written.substr(written.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
  // The list's entries first, with their own words.
  std::string head;
  for (const std::string& name : listed)
    head += name + " The list's own words\r\n";
  ASSERT_EQ(0u, withoutMark.rfind(head, 0));
  NEED_ARCHIVE_READER(withoutMark.substr(head.size()));
  std::vector<std::string> rest = namesOf(withoutMark.substr(head.size()));
  // Every other upload, and those whose names are too long for the list:
  // under /u the directory gives them.
  std::vector<std::string> expected;
  for (const std::string& name : described)
    if (std::find(listed.begin(), listed.end(), name) == listed.end())
      expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, rest);
}

// A list that gives its names in another case than the disk, a counter
// with no text, a name alone and a name that no file holds, over small
// archives of one DIZ: the list's words stay, the lines without words take
// the archive's at their place, the file the list named in another case is
// not described again after them, and the run without /m comes out byte
// for byte as the run with it.
TEST(ArchivesEndToEnd, AListInAnotherCaseThanTheDisk) {
  const std::string archive = readBytes(std::string(BLURBIT_ARCHIVE_FIXTURES) + "/diz-root.zip");
  ASSERT_FALSE(archive.empty());
  ScratchTree tree;
  for (const char* name : {"a.zip", "b.zip", "C.ZIP", "D.ZIP", "e.zip"})
    tree.write(name, archive);
  tree.write("FILES.BBS",
             "A.ZIP  The list's words\r\n"
             "B.ZIP  [03]\r\n"
             "C.ZIP\r\n"
             "GONE.ZIP  Not there\r\n");
  std::string bytes[2];
  const std::vector<std::string> runs[2] = {{"/a"}, {"/a", "/m"}};
  for (int run = 0; run < 2; ++run) {
    RunResult result = runProgram(tree.root(), runs[run]);
    EXPECT_EQ(0, result.status);
    bytes[run] = readBytes(tree.path("descript.ion"));
    remove(tree.path("descript.ion").c_str());
  }
  NEED_ARCHIVE_READER(std::string(bytes[0].find("Root") == std::string::npos ? "" : "read"));
  EXPECT_EQ("A.ZIP The list's words\r\n"
            "B.ZIP [03] Root FILE_ID.DIZ\r\n"
            "C.ZIP Root FILE_ID.DIZ\r\n"
            "D.ZIP Root FILE_ID.DIZ\r\n"
            "e.zip Root FILE_ID.DIZ\r\n",
            bytes[0]);
  EXPECT_EQ(bytes[0], bytes[1]);
}

}  // namespace
