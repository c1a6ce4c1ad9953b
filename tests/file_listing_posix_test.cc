// The Linux host's listing of a directory's files and its comparison of
// their times, on real files: what /a finds beside a list.
#if !defined(_WIN32)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos_view-posix.h"
#include "platform/host.h"
#include "temp_directory.h"

namespace {

class FileListingPosix : public ::testing::Test {
 protected:
  void SetUp() override { forgetDosView(); }
  void TearDown() override { forgetDosView(); }

  std::vector<std::string> listed(const std::string& directory) {
    std::vector<std::string> names;
    DirectoryListing listing;
    EXPECT_EQ(kListingOpen, host->openFileListing(directory.c_str(), &listing));
    char name[kListedNameSize];
    while (host->nextListedFile(&listing, name) == kListedFile)
      names.push_back(name);
    host->closeFileListing(&listing);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Sets the time of the last change of `name`, in seconds and nanoseconds.
  void changedAt(const std::string& name, long seconds, long nanoseconds) {
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, dir.host(name).c_str(), times, 0));
  }

  Host* host = systemHost();
  TempDirectory dir;
};

// Regular files and links to them, under the disk's spelling; never a
// folder, a FIFO, a link to a device or to nothing, nor the run's own
// temporary files.
TEST_F(FileListingPosix, RegularFilesAndLinksToThemOnly) {
  dir.put("Upload.ZIP", "PK");
  dir.put("file_id.diz", "text");
  dir.put(".blurbit-Ab12Cd", "a run's temporary file");
  ASSERT_EQ(0, mkdir(dir.host("FOLDER").c_str(), 0755));
  ASSERT_EQ(0, mkfifo(dir.host("PIPE.ZIP").c_str(), 0644));
  ASSERT_EQ(0, symlink(dir.host("Upload.ZIP").c_str(), dir.host("LINK.ZIP").c_str()));
  ASSERT_EQ(0, symlink("/dev/zero", dir.host("ZERO.ZIP").c_str()));
  ASSERT_EQ(0, symlink(dir.host("GONE.ZIP").c_str(), dir.host("DANGLING.ZIP").c_str()));
  EXPECT_EQ((std::vector<std::string>{"LINK.ZIP", "Upload.ZIP", "file_id.diz"}),
            listed(dir.dos()));
}

// The names a list gave are marked by their existence test: the listing
// passes over them in every spelling of their case, until the next area
// begins, and marks in one directory hide nothing in another.
TEST_F(FileListingPosix, NamesTheListGaveArePassedOverUntilTheNextArea) {
  for (const char* name : {"A.ZIP", "b.zip", "B.ZIP", "C.ZIP", "d.txt"})
    dir.put(name, "PK");
  ASSERT_EQ(0, mkdir(dir.host("OTHER").c_str(), 0755));
  dir.put("OTHER/C.ZIP", "PK");
  host->startListedNames();
  struct Case {
    const char* name;
    int answer;  // markListedName: whether the file is there
  };
  const Case cases[] = {
      {"a.zip", 1},     // the disk spells it otherwise
      {"B.ZIP", 1},     // b.zip goes with it
      {"GONE.ZIP", 0},  // no such file: nothing marked
      {"NOWHERE\\C.ZIP", 0},
      {"OTHER\\C.ZIP", 1},  // marked in OTHER, not here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.dos() + c.name;
    EXPECT_EQ(c.answer, host->markListedName(path.c_str()));
    EXPECT_EQ(c.answer == 1, host->pathExists(path.c_str()));
  }
  EXPECT_EQ((std::vector<std::string>{"C.ZIP", "d.txt"}), listed(dir.dos()));
  EXPECT_EQ((std::vector<std::string>{}), listed(dir.dos() + "OTHER\\"));
  host->startListedNames();
  EXPECT_EQ((std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP", "b.zip", "d.txt"}),
            listed(dir.dos()));
  EXPECT_EQ((std::vector<std::string>{"C.ZIP"}), listed(dir.dos() + "OTHER\\"));
}

TEST_F(FileListingPosix, ADirectoryThatIsNotThereIsUnreadable) {
  DirectoryListing listing;
  EXPECT_EQ(kListingUnreadable,
            host->openFileListing((dir.dos() + "NOWHERE\\").c_str(), &listing));
  // Closing what never opened does nothing.
  host->closeFileListing(&listing);
}

TEST_F(FileListingPosix, TimesCompareToTheNanosecond) {
  dir.put("OLD.ION", "x");
  dir.put("NEW.ZIP", "x");
  struct Case {
    long newSeconds, newNanoseconds;
    int answer;  // changedAfter(NEW.ZIP, OLD.ION)
  };
  const Case cases[] = {
      {1000, 0, 0},        // the same time: not after
      {1001, 0, 1},        // a second later
      {1000, 500, 1},      // half a microsecond later
      {999, 999999999, 0}, // just before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newSeconds);
    changedAt("OLD.ION", 1000, 0);
    changedAt("NEW.ZIP", c.newSeconds, c.newNanoseconds);
    forgetDosView();
    EXPECT_EQ(c.answer, host->changedAfter((dir.dos() + "NEW.ZIP").c_str(),
                                           (dir.dos() + "OLD.ION").c_str()));
  }
  // Names match regardless of case, as every DOS path does; a file that is
  // not there can't be told.
  EXPECT_EQ(0, host->changedAfter((dir.dos() + "new.zip").c_str(), (dir.dos() + "old.ion").c_str()));
  EXPECT_EQ(-1, host->changedAfter((dir.dos() + "GONE.ZIP").c_str(), (dir.dos() + "OLD.ION").c_str()));
}

}  // namespace

#endif  // !defined(_WIN32)
