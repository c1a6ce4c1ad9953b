// DESCRIPT.ION in two spellings on Linux, where the new file is always
// descript.ion: on a disk that takes names regardless of case (a FAT image
// through fusefat, an ext4 casefold folder) the old DESCRIPT.ION is the very
// file that the new one replaces; on an ordinary disk a run stopped after
// placing its new file leaves both spellings as two files, and the next run
// replaces both.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "case_blind_disk.h"
#include "e2e_harness.h"

namespace {

const char kOnlyLinux[] =
    "Windows and MS-DOS take names regardless of case: they see one spelling";
const char kList[] = "FOO.ZIP New foo\r\n";
const char kDone[] = "\n\nDone! Good luck, and win awards!\n";

std::string runText(const std::string& area, const std::string& lines) {
  return bannerText() + consoleText("\nProcessing " + dosPathOf(area) +
                                    "\\files.bbs\nFinding/writing descriptions..." + lines +
                                    kDone);
}

// The names of `folder` that read as DESCRIPT.ION regardless of case.
std::vector<std::string> descriptIonNames(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : listDirectory(folder)) {
    std::string folded;
    for (char c : name)
      folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (folded == "descript.ion")
      found.push_back(name);
  }
  return found;
}

void writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  ASSERT_EQ(0, fclose(f));
}

// On a disk that takes names regardless of case, under `root`: the old file
// (what DOS wrote) with an entry of its own for /k, in each spelling.  A
// changed list replaces it, and a second run with the same list leaves it
// as it is; nothing is lost either time, and one file stays, under one
// name.  Where the disk keeps no extended attributes (fusefat) the new file
// can't be hidden: each run says so, with status 2.
void changedAreaKeepsItsDescriptions(const std::string& root, bool hides) {
  struct Case {
    const char* oldName;  // the old file's spelling on the disk
    std::vector<std::string> arguments;
    const char* written;  // what descript.ion holds after each run
  };
  const char kKept[] = "FOO.ZIP New foo\r\nBAR.ZIP Typed by the sysop\r\n";
  const Case cases[] = {
      {"DESCRIPT.ION", {"/k"}, kKept},
      {"DESCRIPT.ION", {}, kList},
      {"Descript.Ion", {"/k"}, kKept},
      {"descript.ion", {"/k"}, kKept},
  };
  int number = 0;
  for (const Case& c : cases) {
    std::string area = root + "/AREA" + std::to_string(++number);
    SCOPED_TRACE(c.oldName + std::string(c.arguments.empty() ? "" : " /k"));
    ASSERT_EQ(0, mkdir(area.c_str(), 0755));
    writeFile(area + "/FILES.BBS", kList);
    writeFile(area + "/FOO.ZIP", "");
    writeFile(area + "/BAR.ZIP", "");
    writeFile(area + "/" + c.oldName, "FOO.ZIP Old foo\r\nBAR.ZIP Typed by the sysop\r\n");
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "changed list" : "the same list again");
      RunResult run = runProgram(area, c.arguments);
      EXPECT_EQ(hides ? 0 : 2, run.status);
      EXPECT_EQ(runText(area, hides ? "" : "\nError hiding file!"), run.output);
      EXPECT_EQ(1u, descriptIonNames(area).size()) << "one file, under one name";
      // Read by the new file's name: FUSE may still hold the size that the
      // old name's file had.
      EXPECT_EQ(c.written, readBytes(area + "/descript.ion"));
    }
  }
}

TEST(CaseBlindDisk, FatImageKeepsTheDescriptionsOfAChangedArea) {
  SKIP_UNDER_RUNNER("the disk is mounted for the Linux build");
  ScratchTree tree;
  CaseBlindDisk disk(CaseBlindDisk::kFatImage, tree.root());
  NEED_CASE_BLIND_DISK(disk, CaseBlindDisk::kFatImage);
  changedAreaKeepsItsDescriptions(disk.folder(), false);
}

TEST(CaseBlindDisk, Ext4CasefoldFolderKeepsTheDescriptionsOfAChangedArea) {
  SKIP_UNDER_RUNNER("the disk is mounted for the Linux build");
  ScratchTree tree;
  CaseBlindDisk disk(CaseBlindDisk::kExt4Casefold, tree.root());
  NEED_CASE_BLIND_DISK(disk, CaseBlindDisk::kExt4Casefold);
  changedAreaKeepsItsDescriptions(disk.folder(), true);
}

struct BothSpellings {
  const char* what;
  std::vector<std::string> arguments;
  int lowerMode, upperMode;
  const char* upperAttributes;  // user.DOSATTRIB of DESCRIPT.ION, "" for none
  const char* written;          // descript.ion afterwards; nullptr: both stay
  int mode;                     // of the new descript.ion
};

const char kLower[] = "FOO.ZIP Lower foo\r\nTYPED.TXT Lower typed\r\n";
const char kUpper[] =
    "FOO.ZIP Upper foo\r\ntyped.txt Upper typed\r\nOTHER.TXT Upper other\r\n"
    "GONE.ZIP Upper gone\r\nOTHER.TXT Upper other again\r\n";

// Both spellings as two files, what a run stopped after placing its new
// file leaves.  /k reads descript.ion, then DESCRIPT.ION, passing over the
// entries of the names that the first gave (in any case); without /k
// neither is read.  The new file replaces both, with the permission bits
// that both have, unless either is read-only: then both stay as they are.
TEST(BothSpellings, NewFileReplacesBoth) {
  SKIP_UNDER_RUNNER(kOnlyLinux);
  const char kKept[] =
      "FOO.ZIP New foo\r\nTYPED.TXT Lower typed\r\nOTHER.TXT Upper other\r\n"
      "OTHER.TXT Upper other again\r\n";
  const BothSpellings cases[] = {
      {"/k", {"/k"}, 0640, 0604, "", kKept, 0600},
      {"no /k", {}, 0664, 0644, "", kList, 0644},
      {"/k, set-group-id bit kept from descript.ion", {"/k"}, 02660, 0640, "", kKept, 02640},
      {"DESCRIPT.ION read-only by its mode", {"/k"}, 0644, 0444, "", nullptr, 0},
      {"DESCRIPT.ION read-only by Samba's bit", {}, 0644, 0644, "0x1", nullptr, 0},
      {"descript.ion read-only", {"/k"}, 0444, 0644, "", nullptr, 0},
  };
  for (const BothSpellings& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTree tree;
    tree.write("FILES.BBS", kList);
    for (const char* name : {"FOO.ZIP", "TYPED.TXT", "OTHER.TXT"})
      tree.write(name, "");
    std::string lower = tree.write("descript.ion", kLower);
    std::string upper = tree.write("DESCRIPT.ION", kUpper);
    ASSERT_EQ(0, chmod(lower.c_str(), static_cast<mode_t>(c.lowerMode)));
    ASSERT_EQ(0, chmod(upper.c_str(), static_cast<mode_t>(c.upperMode)));
    if (*c.upperAttributes) {
      ASSERT_TRUE(setDosAttributes(upper, c.upperAttributes));
    }

    RunResult run = runProgram(tree.root(), c.arguments);

    if (!c.written) {
      EXPECT_EQ(2, run.status);
      EXPECT_EQ(bannerText() + consoleText("\nProcessing " + dosPathOf(tree.root()) +
                                           "\\files.bbs\nError opening " +
                                           dosPathOf(tree.root()) + "\\descript.ion!" + kDone),
                run.output);
      EXPECT_EQ(kLower, readBytes(lower));
      EXPECT_EQ(kUpper, readBytes(upper));
      EXPECT_EQ(c.lowerMode, fileMode(lower));
      EXPECT_EQ(c.upperMode, fileMode(upper));
      continue;
    }
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(runText(tree.root(), ""), run.output);
    EXPECT_EQ((std::vector<std::string>{"descript.ion"}), descriptIonNames(tree.root()));
    EXPECT_EQ(c.written, readBytes(lower));
    EXPECT_EQ(c.mode, fileMode(lower));
    EXPECT_EQ(0x2, dosAttributeBits(lower));
  }
}

// A new file that comes out as descript.ion leaves it in place, the same
// file; the other spelling goes all the same.  A hard link of both names to
// one file is no other file: it stays while that file is in place.
TEST(BothSpellings, UnchangedFileStaysAndTheOtherSpellingGoes) {
  SKIP_UNDER_RUNNER(kOnlyLinux);
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "one file under both names" : "two files");
    ScratchTree tree;
    tree.write("FILES.BBS", kList);
    tree.write("FOO.ZIP", "");
    std::string lower = tree.write("descript.ion", kList);
    ASSERT_TRUE(setDosAttributes(lower, "0x2"));
    std::string upper = tree.path("DESCRIPT.ION");
    if (linked) {
      ASSERT_EQ(0, link(lower.c_str(), upper.c_str()));
    } else {
      tree.write("DESCRIPT.ION", kUpper);
    }
    struct stat before, after;
    ASSERT_EQ(0, stat(lower.c_str(), &before));

    RunResult run = runProgram(tree.root(), {"/k"});

    EXPECT_EQ(0, run.status);
    EXPECT_EQ(runText(tree.root(), ""), run.output);
    ASSERT_EQ(0, stat(lower.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino) << "left in place";
    EXPECT_EQ(kList, readBytes(lower));
    std::vector<std::string> left = {"descript.ion"};
    if (linked)
      left.insert(left.begin(), "DESCRIPT.ION");
    EXPECT_EQ(left, descriptIonNames(tree.root()));
  }
}

}  // namespace
