// The MS-DOS view of the Linux file system: drives from a Wine prefix, the
// current directory as a drive path, and names matched regardless of case.
#if !defined(_WIN32)

#include "platform/dos_view-posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "temp_directory.h"

namespace {

// Saves and restores what the view reads from the process: the working
// directory, WINEPREFIX and HOME.  Each test starts with no Wine prefix,
// whatever the machine's own ~/.wine holds at the time.
class DosViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* cwd = getcwd(nullptr, 0);
    savedCwd_ = cwd ? cwd : "/";
    free(cwd);
    save("WINEPREFIX");
    save("HOME");
    unsetenv("WINEPREFIX");
    setenv("HOME", dir.host().c_str(), 1);
    forgetDosView();
  }
  void TearDown() override {
    if (chdir(savedCwd_.c_str()) != 0) {
    }
    for (auto& [name, value] : savedEnv_) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    forgetDosView();
  }

  // A prefix under the scratch directory whose dosdevices hold `drives`:
  // ("c:", "target relative to the scratch directory").
  std::string makePrefix(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& drives) {
    std::string prefix = dir.host(name);
    mkdir(prefix.c_str(), 0755);
    mkdir((prefix + "/dosdevices").c_str(), 0755);
    for (const auto& [entry, target] : drives) {
      std::string to = target == "/" ? "/" : dir.host(target);
      EXPECT_EQ(0, symlink(to.c_str(), (prefix + "/dosdevices/" + entry).c_str()));
    }
    return prefix;
  }
  void makeDirectories(const std::string& relative) {
    std::string path = dir.host();
    size_t at = 0;
    while (at != std::string::npos) {
      size_t next = relative.find('/', at);
      path = dir.host(relative.substr(0, next));
      mkdir(path.c_str(), 0755);
      at = next == std::string::npos ? next : next + 1;
    }
  }
  // The current directory's DOS text with the process in `relative`.
  std::string currentIn(const std::string& relative) {
    makeDirectories(relative);
    EXPECT_EQ(0, chdir(dir.host(relative).c_str()));
    forgetDosView();
    char buffer[80] = "unchanged";
    if (dosCurrentDirectory(buffer, 80) != 0) {
      EXPECT_STREQ("unchanged", buffer);
      return "(fails)";
    }
    return buffer;
  }
  // What the scratch directory is on Z: when Z: is "/".
  std::string onZ(const std::string& relative) const {
    std::string text = "Z:" + dir.host(relative);
    for (char& c : text)
      if (c == '/')
        c = '\\';
    return text;
  }

  TempDirectory dir;

 private:
  void save(const char* name) {
    const char* value = getenv(name);
    savedEnv_[name] = {value != nullptr, value ? value : ""};
  }
  std::string savedCwd_;
  std::map<std::string, std::pair<bool, std::string>> savedEnv_;
};

TEST_F(DosViewTest, WithoutDosdevicesZIsTheRoot) {
  // A prefix with no dosdevices folder, and no prefix at all.
  setenv("WINEPREFIX", makePrefix("empty", {}).c_str(), 1);
  rmdir(dir.host("empty/dosdevices").c_str());
  EXPECT_EQ(onZ("a/b"), currentIn("a/b"));

  unsetenv("WINEPREFIX");
  setenv("HOME", dir.host().c_str(), 1);
  EXPECT_EQ(onZ("a/b"), currentIn("a/b"));
}

TEST_F(DosViewTest, HomeWinePrefixServesWhenWineprefixIsUnset) {
  makePrefix(".wine", {{"c:", "drive_c"}});
  unsetenv("WINEPREFIX");
  setenv("HOME", dir.host().c_str(), 1);
  EXPECT_EQ("C:\\BBS\\FILES", currentIn("drive_c/BBS/FILES"));
  // Outside C: and with no Z:, the directory lies on no drive.
  EXPECT_EQ("(fails)", currentIn("elsewhere"));
}

TEST_F(DosViewTest, DeepestDriveRootWins) {
  setenv("WINEPREFIX", makePrefix("prefix", {{"c:", "a"}, {"d:", "a/b"}, {"z:", "/"}}).c_str(), 1);
  EXPECT_EQ("D:\\c\\d", currentIn("a/b/c/d"));
  EXPECT_EQ("D:\\", currentIn("a/b"));
  EXPECT_EQ("C:\\x", currentIn("a/x"));
  EXPECT_EQ(onZ("other"), currentIn("other"));
}

TEST_F(DosViewTest, OnATieTheLowestLetterWins) {
  // Three entries reach the same directory, one of them through a link:
  // matched by device and inode, and the lowest letter taken.
  makeDirectories("area");
  ASSERT_EQ(0, symlink(dir.host("area").c_str(), dir.host("link").c_str()));
  setenv("WINEPREFIX",
         makePrefix("prefix", {{"f:", "area"}, {"e:", "link"}, {"g:", "area"}}).c_str(), 1);
  EXPECT_EQ("E:\\sub", currentIn("area/sub"));
}

TEST_F(DosViewTest, TextOfEightyOrMoreFails) {
  setenv("WINEPREFIX", makePrefix("prefix", {{"c:", "r"}}).c_str(), 1);
  // "C:\" and 76 more characters is 79: it fits.  One more does not.
  std::string name76 = std::string(76, 'n');
  EXPECT_EQ("C:\\" + name76, currentIn("r/" + name76));
  EXPECT_EQ("(fails)", currentIn("r/" + name76 + "x"));
}

TEST_F(DosViewTest, RemovedWorkingDirectoryLiesOnNoDrive) {
  makeDirectories("gone");
  ASSERT_EQ(0, chdir(dir.host("gone").c_str()));
  ASSERT_EQ(0, rmdir(dir.host("gone").c_str()));
  forgetDosView();
  char buffer[80] = "unchanged";
  EXPECT_NE(0, dosCurrentDirectory(buffer, 80));
  EXPECT_STREQ("unchanged", buffer);
}

TEST_F(DosViewTest, DrivePathsResolveUnderTheirRoot) {
  makeDirectories("drive_c/Sub");
  dir.put("drive_c/Sub/File.TXT", "");
  setenv("WINEPREFIX", makePrefix("prefix", {{"c:", "drive_c"}}).c_str(), 1);
  std::string root = dir.host("prefix/dosdevices/c:");

  for (const char* path : {"C:\\SUB\\FILE.TXT", "c:/sub/file.txt", "C:\\\\Sub\\/File.TXT"}) {
    SCOPED_TRACE(path);
    ResolvedPath p = resolveDosPath(path);
    EXPECT_TRUE(p.valid);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(root + "/Sub/File.TXT", p.full());
  }
  ResolvedPath absent = resolveDosPath("C:\\SUB\\NEW.TXT");
  EXPECT_TRUE(absent.valid);
  EXPECT_FALSE(absent.found);
  EXPECT_EQ(root + "/Sub/NEW.TXT", absent.full());
  EXPECT_FALSE(resolveDosPath("Q:\\FILE.TXT").valid);
}

TEST_F(DosViewTest, HostAndRelativePaths) {
  makeDirectories("work");
  dir.put("work/List.Bbs", "");
  ASSERT_EQ(0, chdir(dir.host("work").c_str()));
  forgetDosView();

  EXPECT_EQ(dir.host("work/List.Bbs"), resolveDosPath("list.bbs").full());
  EXPECT_TRUE(resolveDosPath("LIST.BBS").found);
  EXPECT_EQ(dir.host("work/List.Bbs"), resolveDosPath((dir.host() + "\\WORK\\LIST.BBS").c_str()).full());
  EXPECT_EQ(dir.host("work/List.Bbs"), resolveDosPath((dir.dos() + "work\\list.bbs").c_str()).full());
}

TEST_F(DosViewTest, LeadingBackslashIsTheRootOfTheCurrentDrive) {
  makeDirectories("drive_c/max/file");
  makeDirectories("other");
  setenv("WINEPREFIX", makePrefix("prefix", {{"c:", "drive_c"}, {"z:", "/"}}).c_str(), 1);
  std::string root = dir.host("prefix/dosdevices/c:");
  struct Case {
    const char* cwd;
    std::string path;
    std::string expected;
  } cases[] = {
      // On C:, "\MAX" is C:\MAX, as MS-DOS and Wine read it.
      {"drive_c/max", "\\MAX\\FILE", root + "/max/file"},
      // A slash is a host path wherever the program runs.
      {"drive_c/max", dir.host("other"), dir.host("other")},
      // On Z: (the host's root) both agree.
      {"other", "\\" + dir.host("other").substr(1), dir.host("prefix/dosdevices/z:") + dir.host("other")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(0, chdir(dir.host(c.cwd).c_str()));
    forgetDosView();
    ResolvedPath p = resolveDosPath(c.path.c_str());
    EXPECT_TRUE(p.found);
    EXPECT_EQ(c.expected, p.full());
  }
  EXPECT_FALSE(resolveDosPath("").valid);
}

TEST_F(DosViewTest, DotDotNeverClimbsAboveTheRootOfItsDrive) {
  // C: is drive_c inside the prefix; "real" beside drive_c must never be
  // reached from C:, however many ".." a path holds.
  makeDirectories("drive_c/real/sub");
  makeDirectories("real");
  setenv("WINEPREFIX", makePrefix("prefix", {{"c:", "drive_c"}, {"z:", "/"}}).c_str(), 1);
  std::string root = dir.host("prefix/dosdevices/c:");
  struct Case {
    const char* asked;
    std::string directory;  // where the last name lies
    const char* leaf;
  };
  const std::vector<Case> cases = {
      {"C:\\..\\real\\descript.ion", root + "/real", "descript.ion"},
      {"C:\\..\\..\\..\\real\\descript.ion", root + "/real", "descript.ion"},
      {"C:\\real\\..\\..\\real\\sub\\x", root + "/real/sub", "x"},
      {"C:\\real\\sub\\..\\x", root + "/real", "x"},
      {"C:\\.\\real\\.\\x", root + "/real", "x"},
      {"C:\\real\\..", root, ""},
      {"C:\\..", root, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    forgetDosView();
    ResolvedPath where = resolveDosPath(c.asked);
    EXPECT_TRUE(where.valid);
    EXPECT_EQ(c.directory, where.directory);
    EXPECT_STREQ(c.leaf, where.leaf);
  }
  // From a working directory on C:, "\..\" and "..\..\" stay in C: too.
  ASSERT_EQ("C:\\real\\sub", currentIn("drive_c/real/sub"));
  EXPECT_EQ(root + "/real", std::string(resolveDosPath("\\..\\real\\x").directory));
  EXPECT_EQ(dir.host("drive_c/real"),
            std::string(resolveDosPath("..\\..\\..\\..\\real\\x").directory));
}

TEST_F(DosViewTest, ExactSpellingFirstElseFirstInByteOrder) {
  for (const char* name : {"file.TXT", "File.txt", "FILE.TXT"})
    dir.put(name, "");
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {{"File.txt", "File.txt"}, {"file.TXT", "file.TXT"}, {"file.txt", "FILE.TXT"},
               {"fILE.tXT", "FILE.TXT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    ResolvedPath p = resolveDosPath((dir.dos() + c.asked).c_str());
    EXPECT_TRUE(p.found);
    EXPECT_STREQ(c.found, p.leaf);
  }
}

// The other spelling of a name: the first entry in byte order that
// matches regardless of case but is not spelt as asked, one that the
// program removed no longer.
TEST_F(DosViewTest, OtherSpellingIsTheFirstEntryNotSpeltAsAsked) {
  for (const char* name : {"descript.ion", "DESCRIPT.ION", "Descript.Ion", "ONLY.TXT"})
    dir.put(name, "");
  struct Case {
    const char* asked;
    const char* other;  // nullptr: none
  } cases[] = {{"descript.ion", "DESCRIPT.ION"}, {"DESCRIPT.ION", "Descript.Ion"},
               {"DESCRIPT.ion", "DESCRIPT.ION"}, {"ONLY.TXT", nullptr},
               {"only.txt", "ONLY.TXT"},         {"NONE.TXT", nullptr},
               {"NOSUCH\\descript.ion", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    char leaf[kHostNameSize] = "";
    EXPECT_EQ(c.other != nullptr, dosOtherSpelling((dir.dos() + c.asked).c_str(), leaf));
    if (c.other) {
      EXPECT_STREQ(c.other, leaf);
    }
  }
  noteEntryRemoved(dir.host().c_str(), "DESCRIPT.ION");
  char leaf[kHostNameSize] = "";
  EXPECT_TRUE(dosOtherSpelling((dir.dos() + "descript.ion").c_str(), leaf));
  EXPECT_STREQ("Descript.Ion", leaf);
}

TEST_F(DosViewTest, OnlyAToZFoldTogether) {
  // Bytes above 127 are no letters to MS-DOS here: CP866 "а" is 0xA0 and
  // "А" is 0x80, and they stay apart.
  dir.put("\xa0.TXT", "");
  EXPECT_TRUE(resolveDosPath((dir.dos() + "\xa0.txt").c_str()).found);
  EXPECT_FALSE(resolveDosPath((dir.dos() + "\x80.txt").c_str()).found);
}

TEST_F(DosViewTest, IndexFollowsWhatTheProgramChanges) {
  dir.put("OLD.TXT", "");
  EXPECT_TRUE(resolveDosPath((dir.dos() + "old.txt").c_str()).found);
  EXPECT_FALSE(resolveDosPath((dir.dos() + "new.txt").c_str()).found);

  noteEntryAdded(dir.host().c_str(), "NEW.TXT");
  noteEntryRemoved(dir.host().c_str(), "OLD.TXT");
  EXPECT_STREQ("NEW.TXT", resolveDosPath((dir.dos() + "new.txt").c_str()).leaf);
  EXPECT_FALSE(resolveDosPath((dir.dos() + "old.txt").c_str()).found);
}

// After an area, its directory's index goes and is read afresh when asked
// again; the drive root's, where every area's path starts, stays.
TEST_F(DosViewTest, AfterAnAreaOnlyTheDriveRootsIndexIsKept) {
  makeDirectories("drive_c/AREA1");
  dir.put("drive_c/AREA1/OLD.ZIP", "");
  setenv("WINEPREFIX", makePrefix("prefix", {{"c:", "drive_c"}}).c_str(), 1);
  EXPECT_TRUE(dosPathExists("C:\\AREA1\\OLD.ZIP"));
  EXPECT_FALSE(dosPathExists("C:\\AREA1\\NEW.ZIP"));
  EXPECT_FALSE(dosPathExists("C:\\AREA2\\NEW.ZIP"));
  // Made behind the program's back: an index still held does not see it.
  makeDirectories("drive_c/AREA2");
  dir.put("drive_c/AREA2/NEW.ZIP", "");
  dir.put("drive_c/AREA1/NEW.ZIP", "");
  EXPECT_FALSE(dosPathExists("C:\\AREA1\\NEW.ZIP"));

  forgetAreaIndexes();

  EXPECT_TRUE(dosPathExists("C:\\AREA1\\NEW.ZIP"));
  EXPECT_TRUE(dosPathExists("C:\\AREA1\\OLD.ZIP"));
  EXPECT_FALSE(dosPathExists("C:\\AREA2\\NEW.ZIP")) << "the root's index was read again";
}

std::string realPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string text = real ? real : "(" + path + " is not there)";
  free(real);
  return text;
}

// A walk's listing: the real subdirectories in byte order, no link to one,
// read from the index that the existence tests in that directory use; it
// and the indexes above it outlive the areas converted while it is open.
TEST_F(DosViewTest, ListingGivesRealSubdirectoriesInByteOrder) {
  makeDirectories("drive_c/TREE/b");
  makeDirectories("drive_c/TREE/B");
  makeDirectories("drive_c/TREE/a/deep");
  makeDirectories("drive_c/TREE/back\\slash");
  makeDirectories("drive_c/ELSEWHERE");
  dir.put("drive_c/TREE/FILES.BBS", "");
  dir.put("drive_c/TREE/A.ZIP", "");
  ASSERT_EQ(0, symlink(dir.host("drive_c/TREE/a").c_str(), dir.host("drive_c/TREE/0link").c_str()));
  ASSERT_EQ(0, symlink(dir.host("drive_c/ELSEWHERE").c_str(),
                       dir.host("drive_c/TREE/out").c_str()));
  setenv("WINEPREFIX", makePrefix("prefix", {{"c:", "drive_c"}}).c_str(), 1);

  DosListing top;
  ASSERT_TRUE(dosOpenListing("C:\\TREE\\", &top));
  // Made behind the program's back once the directory was read: neither
  // the listing nor an existence test sees it, before or after an area.
  makeDirectories("drive_c/TREE/LATE");
  dir.put("drive_c/TREE/LATE.ZIP", "");
  // A name that no DOS path can hold comes with a host path to it.
  std::vector<std::string> names;
  char name[kHostPathSize];
  for (int listed; (listed = dosNextListed(&top, name, sizeof name)) != kDosListedNone;) {
    names.push_back(listed == kDosListedNoDosName ? "host " + realPath(name) : name);
    forgetAreaIndexes();
  }
  EXPECT_EQ((std::vector<std::string>{"B", "a", "b",
                                      "host " + realPath(dir.host("drive_c/TREE/back\\slash"))}),
            names);
  EXPECT_TRUE(dosPathExists("C:\\TREE\\files.bbs"));
  EXPECT_FALSE(dosPathExists("C:\\TREE\\LATE.ZIP"));

  dosCloseListing(&top);
  forgetAreaIndexes();
  EXPECT_TRUE(dosPathExists("C:\\TREE\\LATE.ZIP")) << "read afresh once the listing closed";
}

TEST_F(DosViewTest, ListingOfWhatCantBeReadFails) {
  makeDirectories("drive_c/LOCKED");
  setenv("WINEPREFIX", makePrefix("prefix", {{"c:", "drive_c"}}).c_str(), 1);
  DosListing listing;
  EXPECT_FALSE(dosOpenListing("C:\\MISSING\\", &listing));
  if (geteuid() != 0) {
    ASSERT_EQ(0, chmod(dir.host("drive_c/LOCKED").c_str(), 0));
    EXPECT_FALSE(dosOpenListing("C:\\LOCKED\\", &listing));
    chmod(dir.host("drive_c/LOCKED").c_str(), 0755);
  }
}

}  // namespace

#endif  // !_WIN32
