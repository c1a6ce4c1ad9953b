// The DOS view of a Linux directory: names found regardless of case, the
// exact spelling first, else the first in byte order; the index kept true
// to what the program adds and removes; the directory of the last lookup
// never answering for another.
#ifndef _WIN32

#include "platform/dos_view-posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

class DosViewIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/blurbit-dosview-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    forgetDosView();
  }
  void TearDown() override {
    forgetDosView();
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(0, system(command.c_str()));
  }
  void touch(const std::string& relative) { std::ofstream(root_ + "/" + relative).put('x'); }
  void makeDirectory(const std::string& relative) {
    ASSERT_EQ(0, mkdir((root_ + "/" + relative).c_str(), 0755));
  }
  // A host path written the DOS way, with backslashes after the root.
  std::string dos(const std::string& relative) {
    std::string path = root_ + "\\" + relative;
    for (size_t i = root_.size(); i < path.size(); ++i)
      if (path[i] == '/')
        path[i] = '\\';
    return path;
  }
  // Checks resolveDosPath and dosPathExists together.
  void expectResolves(const std::string& relative, bool found, const std::string& leaf) {
    SCOPED_TRACE(relative);
    ResolvedPath where = resolveDosPath(dos(relative).c_str());
    EXPECT_TRUE(where.valid);
    EXPECT_EQ(found, where.found);
    EXPECT_EQ(leaf, where.leaf);
    EXPECT_EQ(found, dosPathExists(dos(relative).c_str()));
  }

  std::string root_;
};

TEST_F(DosViewIndexTest, LookupsAgreeAndNoDirectoryAnswersForAnother) {
  for (const char* name : {"read.me", "Read.Me", "READ.ME", "other.txt"})
    touch(name);
  makeDirectory("Sub");
  touch("Sub/INNER.ZIP");
  struct {
    const char* asked;
    bool found;
    const char* leaf;
  } cases[] = {
      {"read.me", true, "read.me"},
      {"Read.Me", true, "Read.Me"},
      {"READ.ME", true, "READ.ME"},
      {"rEAD.mE", true, "READ.ME"},  // "READ.ME" < "Read.Me" < "read.me"
      {"OTHER.TXT", true, "other.txt"},
      {"MISSING.ZIP", false, "MISSING.ZIP"},
      {"read.m", false, "read.m"},
      {"sub\\inner.zip", true, "INNER.ZIP"},
      {"SUB\\INNER.ZIP\\", true, "INNER.ZIP"},
      {"sub\\\\inner.zip", true, "INNER.ZIP"},
      {"sub\\missing", false, "missing"},
      {"nodir\\inner.zip", false, "inner.zip"},
      // "." and ".." name the directory they lead to, not an entry.
      {"sub\\.", true, ""},
      {"sub\\..", true, ""},
      {"SUB", true, "Sub"},
  };
  for (const auto& c : cases)
    expectResolves(c.asked, c.found, c.leaf);
  // The directory of one lookup never answers for the next.
  for (const auto& c : cases)
    expectResolves(c.asked, c.found, c.leaf);
}

TEST_F(DosViewIndexTest, ALargeDirectoryIsFoundInEitherCase) {
  const int kNames = 3000;
  for (int i = 0; i < kNames; ++i)
    touch("F" + std::to_string(i) + ".ZIP");
  for (int i = 0; i < kNames; i += 7) {
    std::string name = "f" + std::to_string(i) + ".zip";
    expectResolves(name, true, "F" + std::to_string(i) + ".ZIP");
    expectResolves("g" + std::to_string(i) + ".zip", false, "g" + std::to_string(i) + ".zip");
  }
}

TEST_F(DosViewIndexTest, TheIndexFollowsWhatTheProgramAddsAndRemoves) {
  makeDirectory("area");
  touch("area/KEEP.ZIP");
  expectResolves("area\\descript.ion", false, "descript.ion");  // the index is read here

  const std::string area = root_ + "/area";
  const char* directory = area.c_str();
  // Enough new names that the index's table has to grow.
  for (int i = 0; i < 100; ++i) {
    std::string name = "new" + std::to_string(i) + ".txt";
    touch("area/" + name);
    noteEntryAdded(directory, name.c_str());
  }
  touch("area/descript.ion");
  noteEntryAdded(directory, "descript.ion");
  noteEntryAdded(directory, "descript.ion");  // a second notice changes nothing
  expectResolves("area\\DESCRIPT.ION", true, "descript.ion");
  expectResolves("area\\NEW99.TXT", true, "new99.txt");
  expectResolves("area\\keep.zip", true, "KEEP.ZIP");

  ASSERT_EQ(0, unlink((area + "/descript.ion").c_str()));
  noteEntryRemoved(directory, "descript.ion");
  expectResolves("area\\DESCRIPT.ION", false, "DESCRIPT.ION");

  touch("area/DESCRIPT.ION");
  noteEntryAdded(directory, "DESCRIPT.ION");
  expectResolves("area\\descript.ion", true, "DESCRIPT.ION");
}

TEST_F(DosViewIndexTest, ADirectoryCreatedAfterItsParentWasReadIsNotSeen) {
  // Each directory is read once: what appears behind the program's back
  // stays unseen until the view is forgotten.
  expectResolves("later\\x.zip", false, "x.zip");
  makeDirectory("later");
  touch("later/x.zip");
  expectResolves("later\\x.zip", false, "x.zip");
  forgetDosView();
  expectResolves("LATER\\X.ZIP", true, "x.zip");
}

}  // namespace

#endif  // _WIN32
