// The Linux host on real files: replacement, attributes, sizes, deletion.
#if !defined(_WIN32)

#include <dirent.h>
#include <grp.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_view-posix.h"
#include "platform/host.h"
#include "temp_directory.h"

// fsync, wrapped at link time (-Wl,--wrap=fsync): counted, and failed on
// demand, as a disk that can't take the data.
namespace {
int flushes = 0;
bool failFlushes = false;
}  // namespace

// syncfs, wrapped the same way: counted, and failed on demand, as a file
// system that reports a failed write-back.
namespace {
int fileSystemFlushes = 0;
bool failFileSystemFlushes = false;
}  // namespace

extern "C" int __real_syncfs(int fd);
extern "C" int __wrap_syncfs(int fd) {
  ++fileSystemFlushes;
  if (failFileSystemFlushes) {
    errno = EIO;
    return -1;
  }
  return __real_syncfs(fd);
}

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
  ++flushes;
  if (failFlushes) {
    errno = EIO;
    return -1;
  }
  return __real_fsync(fd);
}

// copy_file_range, wrapped likewise: made to move fewer bytes than asked,
// or none (as between two file systems, where the kernel can't); and
// sync_file_range, the ranges of a new file that the disk was started on
// noted.
namespace {
enum class Copying { kWhole, kShort, kRefused };
Copying copying = Copying::kWhole;
std::vector<std::pair<long long, long long>> writeBacks;  // offset, count
}  // namespace

extern "C" ssize_t __real_copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt,
                                          size_t count, unsigned flags);
extern "C" ssize_t __wrap_copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt,
                                          size_t count, unsigned flags) {
  if (copying == Copying::kRefused) {
    errno = EXDEV;
    return -1;
  }
  if (copying == Copying::kShort && count > 4097)
    count = 4097;
  return __real_copy_file_range(in, inAt, out, outAt, count, flags);
}

extern "C" int __real_sync_file_range(int fd, off64_t at, off64_t count, unsigned flags);
extern "C" int __wrap_sync_file_range(int fd, off64_t at, off64_t count, unsigned flags) {
  writeBacks.push_back({at, count});
  return __real_sync_file_range(fd, at, count, flags);
}

namespace {

int modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

class PosixHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forgetDosView();
    host->areaFinished();
  }
  void TearDown() override { forgetDosView(); }

  Host* host = systemHost();
  TempDirectory dir;

  // Writes `bytes` as the new contents of `name` and finishes with `keep`.
  int replace(const std::string& name, const std::string& bytes, bool keep) {
    int handle = host->openReplacement((dir.dos() + name).c_str());
    EXPECT_GE(handle, 0);
    if (handle < 0)
      return -1;
    EXPECT_EQ(static_cast<long>(bytes.size()),
              host->writeHandle(handle, bytes.data(), static_cast<long>(bytes.size())));
    return host->finishReplacement(handle, keep);
  }
};

// A directory is one, whatever the case of its name; a file, a device and
// nothing are not.  One directory has one identity however a path reaches
// it: in another case, with a final backslash, through a link.
TEST_F(PosixHostTest, DirectoriesAndTheirIdentity) {
  mkdir(dir.host("SUB").c_str(), 0755);
  mkdir(dir.host("OTHER").c_str(), 0755);
  dir.put("FILE.TXT", "x");
  ASSERT_EQ(0, symlink(dir.host("SUB").c_str(), dir.host("LINK").c_str()));
  std::string base = dir.dos();
  EXPECT_TRUE(host->isDirectory((base + "SUB").c_str()));
  EXPECT_TRUE(host->isDirectory((base + "sub\\").c_str()));
  EXPECT_TRUE(host->isDirectory("Z:\\"));
  EXPECT_FALSE(host->isDirectory((base + "FILE.TXT").c_str()));
  EXPECT_FALSE(host->isDirectory((base + "NOSUCH").c_str()));
  EXPECT_FALSE(host->isDirectory("Z:\\dev\\null"));

  DirectoryIdentity sub, lower, link, other, none;
  ASSERT_TRUE(host->directoryIdentity((base + "SUB").c_str(), &sub));
  ASSERT_TRUE(host->directoryIdentity((base + "sub\\").c_str(), &lower));
  ASSERT_TRUE(host->directoryIdentity((base + "LINK").c_str(), &link));
  ASSERT_TRUE(host->directoryIdentity((base + "OTHER").c_str(), &other));
  EXPECT_TRUE(sameIdentity(sub, lower));
  EXPECT_TRUE(sameIdentity(sub, link));
  EXPECT_FALSE(sameIdentity(sub, other));
  EXPECT_FALSE(host->directoryIdentity((base + "FILE.TXT").c_str(), &none));
  EXPECT_FALSE(host->directoryIdentity((base + "NOSUCH").c_str(), &none));
}

// A host that knows a directory by its path alone: the text, regardless of
// case, separators and a final one.
TEST(IdentityOfText, SameTextSameIdentity) {
  DirectoryIdentity a, b, c, root;
  ASSERT_TRUE(identityOfText("C:\\BBS\\FILES", &a));
  ASSERT_TRUE(identityOfText("c:/bbs/files\\", &b));
  ASSERT_TRUE(identityOfText("C:\\BBS\\FILE", &c));
  ASSERT_TRUE(identityOfText("C:\\", &root));
  EXPECT_TRUE(sameIdentity(a, b));
  EXPECT_FALSE(sameIdentity(a, c));
  EXPECT_FALSE(sameIdentity(a, root));
  EXPECT_FALSE(identityOfText("", &a));
}

TEST_F(PosixHostTest, ReplacementAppearsOnlyWhenKept) {
  dir.put("descript.ion", "old");
  EXPECT_EQ(0, replace("descript.ion", "thrown away", false));
  EXPECT_EQ("old", dir.read("descript.ion"));
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, dir.names());

  EXPECT_EQ(0, replace("descript.ion", "new", true));
  EXPECT_EQ("new", dir.read("descript.ion"));
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, dir.names());
}

TEST_F(PosixHostTest, NewFileExistsWhileItIsWritten) {
  std::string path = dir.dos() + "descript.ion";
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    int handle = host->openReplacement(path.c_str());
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(host->pathExists((dir.dos() + "DESCRIPT.ION").c_str()));
    EXPECT_EQ(0, host->finishReplacement(handle, keep));
    EXPECT_EQ(keep, host->pathExists(path.c_str()));
    EXPECT_EQ(keep, !dir.names().empty());
  }
}

TEST_F(PosixHostTest, FailedCloseKeepsTheOldFileAndSaysSo) {
  // A close that fails (a delayed write error on a network drive) means the
  // new contents may not be on disk: the old file must stay, and the caller
  // must hear of it.
  dir.put("descript.ion", "old");
  int handle = host->openReplacement((dir.dos() + "descript.ion").c_str());
  ASSERT_GE(handle, 0);
  ASSERT_EQ(3, host->writeHandle(handle, "new", 3));
  close(handle);  // the host's own close of it now fails

  EXPECT_NE(0, host->finishReplacement(handle, true));
  EXPECT_EQ("old", dir.read("descript.ion"));
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, dir.names());
}

TEST_F(PosixHostTest, ReplacementRefusesReadOnlyFilesAndDirectories) {
  std::string readOnly = dir.put("READONLY.TXT", "kept");
  chmod(readOnly.c_str(), 0444);
  mkdir(dir.host("SUB").c_str(), 0755);

  EXPECT_EQ(-1, host->openReplacement((dir.dos() + "readonly.txt").c_str()));
  EXPECT_EQ(-1, host->openReplacement((dir.dos() + "sub").c_str()));
  EXPECT_EQ(-1, host->openReplacement((dir.dos() + "NOWHERE\\descript.ion").c_str()));
  EXPECT_EQ("kept", dir.read("READONLY.TXT"));
  EXPECT_EQ((std::vector<std::string>{"READONLY.TXT", "SUB"}), dir.names());
  // What is refused as read-only is said to be read-only, and only that.
  EXPECT_TRUE(host->isReadOnly((dir.dos() + "readonly.txt").c_str()));
  EXPECT_FALSE(host->isReadOnly((dir.dos() + "sub").c_str()));
  EXPECT_FALSE(host->isReadOnly((dir.dos() + "NOSUCH.TXT").c_str()));
  dir.put("WRITABLE.TXT", "x");
  EXPECT_FALSE(host->isReadOnly((dir.dos() + "WRITABLE.TXT").c_str()));
}

// Positions past 4 GiB are not taken modulo 2^32, and the console's line
// end is LF alone, as Linux tools expect.
TEST_F(PosixHostTest, SeeksPastFourGibibytesAndWritesLfToTheConsole) {
  dir.put("AREA.DAT", "0123456789");
  int handle = host->openForReading((dir.dos() + "AREA.DAT").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(0, host->seekHandle(handle, (1ull << 32) + 6));
  EXPECT_EQ(1, host->handleAtEnd(handle));
  EXPECT_NE(0, host->seekHandle(handle, 1ull << 63));
  EXPECT_EQ(0, host->closeHandle(handle));
  EXPECT_FALSE(host->consoleLineEndIsCrLf());
}

TEST_F(PosixHostTest, ReplacementKeepsModeOwnerAndHiddenAttribute) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file away takes root";
  std::string old = dir.put("DESCRIPT.ION", "old");
  ASSERT_EQ(0, chown(old.c_str(), 1234, 4321));
  chmod(old.c_str(), 0604);
  setxattr(old.c_str(), "user.DOSATTRIB", "0x2", 3, 0);

  EXPECT_EQ(0, replace("descript.ion", "new", true));
  // The entry of another case is the one replaced, by the path's spelling.
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, dir.names());
  old = dir.host("descript.ion");
  struct stat st;
  ASSERT_EQ(0, stat(old.c_str(), &st));
  EXPECT_EQ(1234u, st.st_uid);
  EXPECT_EQ(4321u, st.st_gid);
  EXPECT_EQ(0604, modeOf(old));
  EXPECT_EQ("0x2", dosAttributesAt(old));
  EXPECT_EQ("new", dir.read("descript.ion"));
}

TEST_F(PosixHostTest, OldFileStaysWhenTheNewOneCannotBeFlushed) {
  dir.put("descript.ion", "old");
  failFlushes = true;
  EXPECT_EQ(kReplaceNotWritten, replace("descript.ion", "new", true));
  failFlushes = false;
  EXPECT_EQ("old", dir.read("descript.ion"));
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, dir.names()) << "no temporary file left";
}

TEST_F(PosixHostTest, OnlyAReplacementOfAnOldFileIsFlushed) {
  flushes = 0;
  EXPECT_EQ(kReplaceDone, replace("descript.ion", "first", true));
  EXPECT_EQ(0, flushes) << "a first file needs no flush: a crash loses only it";
  forgetDosView();
  EXPECT_EQ(kReplaceDone, replace("descript.ion", "second", true));
  EXPECT_EQ(1, flushes);
  EXPECT_EQ(kReplaceDone, replace("descript.ion", "thrown away", false));
  EXPECT_EQ(1, flushes);
  EXPECT_EQ("second", dir.read("descript.ion"));
}

TEST_F(PosixHostTest, NewFileIsHiddenThroughItsHandleBeforeItHasTheName) {
  // System and archive stay, read-only by its bit goes.
  std::string old = dir.put("descript.ion", "old");
  setxattr(old.c_str(), "user.DOSATTRIB", "0x24", 4, 0);
  int handle = host->openReplacement((dir.dos() + "descript.ion").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(3, host->writeHandle(handle, "new", 3));
  EXPECT_EQ(kHidden, host->hideReplacement(handle));
  std::vector<std::string> names = dir.names();
  ASSERT_EQ(2u, names.size());
  EXPECT_EQ(0u, names[0].find(".blurbit-"));
  EXPECT_EQ("0x26", dosAttributesAt(dir.host(names[0]))) << "hidden before the rename";
  EXPECT_EQ("0x24", dosAttributesAt(old)) << "the old file is not touched";
  EXPECT_EQ(kReplaceDone, host->finishReplacement(handle, true));
  EXPECT_EQ("0x26", dosAttributesAt(old));
  EXPECT_EQ("new", dir.read("descript.ion"));
  EXPECT_EQ(kHideFailed, host->hideReplacement(handle)) << "a finished handle";
}

TEST_F(PosixHostTest, NewFileWrittenWholeButNotPlaced) {
  // Something else takes the name meanwhile: a directory that holds a file.
  dir.put("descript.ion", "old");
  int handle = host->openReplacement((dir.dos() + "descript.ion").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(3, host->writeHandle(handle, "new", 3));
  ASSERT_EQ(0, unlink(dir.host("descript.ion").c_str()));
  ASSERT_EQ(0, mkdir(dir.host("descript.ion").c_str(), 0755));
  dir.put("descript.ion/inside", "");
  EXPECT_EQ(kReplaceNotPlaced, host->finishReplacement(handle, true));
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, dir.names()) << "no temporary file left";
}

// The raw value of the extended attribute `name` of `path`, or "-" when it
// has none.
std::string xattrAt(const std::string& path, const char* name) {
  char value[512];
  ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("-") : std::string(value, static_cast<size_t>(n));
}

// A new DESCRIPT.ION that comes out as the old one, and would show the same
// attributes, leaves the old one as it was: the same file, its change time,
// access list and attributes untouched, nothing flushed.  Anything that
// differs replaces it, flushed first.
TEST_F(PosixHostTest, NewFileAsTheOldOneLeavesItAsItWas) {
  struct Case {
    const char* what;
    const char* oldBytes;
    const char* oldAttributes;  // user.DOSATTRIB, nullptr for none
    bool link;                  // the old DESCRIPT.ION is a link to such a file
    bool left;
  };
  const Case cases[] = {
      {"the same, hidden", "same\r\n", "0x2", false, true},
      {"the same, hidden with archive and system", "same\r\n", "0x26", false, true},
      {"other bytes", "other\r\n", "0x2", false, false},
      {"one byte more", "same\r\nx", "0x2", false, false},
      {"not hidden yet", "same\r\n", nullptr, false, false},
      {"a link to the same bytes", "same\r\n", "0x2", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory area;
    std::string old = area.put(c.link ? "target" : "descript.ion", c.oldBytes);
    if (c.oldAttributes)
      setxattr(old.c_str(), "user.DOSATTRIB", c.oldAttributes, strlen(c.oldAttributes), 0);
    setxattr(old.c_str(), "user.comment", "typed by the sysop", 18, 0);
    chmod(old.c_str(), 0640);
    // An access list where the file system has them.
    bool acl = system(("setfacl -m u:65534:r '" + old + "' 2>/dev/null").c_str()) == 0;
    std::string path = area.host("descript.ion");
    if (c.link) {
      ASSERT_EQ(0, symlink(old.c_str(), path.c_str()));
    }
    std::string aclBefore = xattrAt(path, "system.posix_acl_access");
    struct stat before;
    ASSERT_EQ(0, lstat(path.c_str(), &before));
    usleep(20000);  // so that a change would show in the change time
    forgetDosView();
    flushes = 0;
    // Read first, as /k reads it.
    int read = host->openForReading((area.dos() + "descript.ion").c_str());
    ASSERT_GE(read, 0);
    host->closeHandle(read);

    int handle = host->openReplacement((area.dos() + "descript.ion").c_str());
    ASSERT_GE(handle, 0);
    EXPECT_EQ(6, host->writeHandle(handle, "same\r\n", 6));
    EXPECT_EQ(kHidden, host->hideReplacement(handle));
    EXPECT_EQ(kReplaceDone, host->finishReplacement(handle, true));

    struct stat after;
    ASSERT_EQ(0, lstat(path.c_str(), &after));
    EXPECT_EQ("same\r\n", area.read("descript.ion"));
    EXPECT_EQ(c.left, before.st_ino == after.st_ino);
    EXPECT_EQ(c.left ? 0 : 1, flushes);
    if (c.left) {
      EXPECT_EQ(before.st_ctim.tv_sec, after.st_ctim.tv_sec);
      EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
      EXPECT_EQ(c.oldAttributes, dosAttributesAt(path));
    } else {
      EXPECT_TRUE(S_ISREG(after.st_mode)) << "a link is replaced by a file";
      EXPECT_EQ("0x2", dosAttributesAt(path));
    }
    if (c.link) {
      EXPECT_EQ(c.oldBytes, area.read("target")) << "what the link led to is left alone";
    } else {
      // Kept either way: the old file's, or copied from it.
      EXPECT_EQ("typed by the sysop", xattrAt(path, "user.comment"));
      if (acl) {
        EXPECT_EQ(aclBefore, xattrAt(path, "system.posix_acl_access"));
      }
      EXPECT_EQ(0640, modeOf(path));
    }
    std::vector<std::string> names = area.names();
    EXPECT_EQ(names.end(), std::find_if(names.begin(), names.end(), [](const std::string& n) {
                return n.find(".blurbit-") == 0;
              })) << "no temporary file left";
  }
}

// The names in `area` that a replacement's temporary file takes.
size_t temporaryFiles(const TempDirectory& area) {
  std::vector<std::string> names = area.names();
  return static_cast<size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) {
    return n.find(".blurbit-") == 0;
  }));
}

// Lines enough for several of the blocks that the comparison reads.
std::string manyLines() {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i)
    text += "FILE" + std::to_string(i) + ".ZIP A description of some sixty bytes or so\r\n";
  return text;
}

// The new file is compared with the old one as it is written: nothing is
// written while they agree, and the temporary file is made at the first
// block that differs (or at the end, for a shorter one), holding what
// agreed.  Only the same bytes, no more and no fewer, leave the old file
// in place, unflushed.
TEST_F(PosixHostTest, NewFileIsComparedWithTheOldOneAsItIsWritten) {
  const std::string lines = manyLines();
  std::string lastByte = lines;
  lastByte.back() = 'x';
  std::string middle = lines;
  middle[lines.size() * 3 / 8] = '#';  // in the second piece
  struct Case {
    const char* what;
    std::string oldBytes, newBytes;
    int firstTemporary;  // the piece after whose write the temporary file is there; -1: none
  };
  const Case cases[] = {
      {"the same bytes", lines, lines, -1},
      {"another first byte", "X" + lines.substr(1), lines, 0},
      {"another byte half-way", middle, lines, 1},
      {"another last byte", lastByte, lines, 3},
      {"one byte fewer", lines + "x", lines, -1},
      {"one byte more", lines.substr(0, lines.size() - 1), lines, 3},
      {"an empty old file", "", lines, 0},
      {"both empty", "", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory area;
    std::string old = area.put("descript.ion", c.oldBytes);
    setxattr(old.c_str(), "user.DOSATTRIB", "0x2", 3, 0);
    struct stat before;
    ASSERT_EQ(0, lstat(old.c_str(), &before));
    forgetDosView();
    flushes = 0;
    int handle = host->openReplacement((area.dos() + "descript.ion").c_str());
    ASSERT_GE(handle, 0);
    // Written in the pieces of a text stream's buffer: four of them.
    const size_t piece = (c.newBytes.size() + 3) / 4;
    for (int i = 0; i < 4 && !c.newBytes.empty(); ++i) {
      std::string part = c.newBytes.substr(i * piece, piece);
      ASSERT_EQ(static_cast<long>(part.size()),
                host->writeHandle(handle, part.data(), static_cast<long>(part.size())));
      EXPECT_EQ(c.firstTemporary >= 0 && i >= c.firstTemporary ? 1u : 0u, temporaryFiles(area))
          << "after piece " << i;
    }
    EXPECT_EQ(kHidden, host->hideReplacement(handle));
    EXPECT_EQ(kReplaceDone, host->finishReplacement(handle, true));

    bool left = c.oldBytes == c.newBytes;
    struct stat after;
    ASSERT_EQ(0, lstat(old.c_str(), &after));
    EXPECT_EQ(c.newBytes, area.read("descript.ion"));
    EXPECT_EQ(left, before.st_ino == after.st_ino);
    EXPECT_EQ(left ? 0 : 1, flushes);
    EXPECT_EQ("0x2", dosAttributesAt(old));
    EXPECT_EQ(std::vector<std::string>{"descript.ion"}, area.names());
  }
}

// Some 6 MB of lines: the agreeing part of a file changed late is copied
// in several pieces, and the disk started on each.
std::string bigLines() {
  std::string text;
  for (int i = 0; text.size() < 6000000; ++i)
    text += "FILE" + std::to_string(i) + ".ZIP A description of some sixty bytes or so\r\n";
  return text;
}

// The replacement of a big old file that differs late or is shorter: what
// agreed is copied into the temporary file, however the kernel copies (all
// it is asked, a few pages at a time, or not at all, when the old file
// is read and written instead), and the result is the new file byte for
// byte, flushed once, in the old one's place, hidden.  The disk is
// started on the new file as it is written, from its start on, in order;
// a flush that fails still keeps the old file whole.
TEST_F(PosixHostTest, BigFileChangedLateIsCopiedWholeHoweverTheKernelCopies) {
  const std::string lines = bigLines();
  struct Difference {
    const char* what;
    size_t at;  // the byte of the old file made other; npos: the old one is shorter
  } const differences[] = {
      {"another byte at 1,000", 1000},
      {"another byte some 4 MB in", 4 * 1024 * 1024 + 1},
      {"another last byte", lines.size() - 1},
      {"one byte fewer", std::string::npos},
  };
  const struct {
    const char* what;
    Copying how;
  } copyings[] = {{"copied whole", Copying::kWhole},
                  {"copied a few pages at a time", Copying::kShort},
                  {"read and written", Copying::kRefused}};
  for (const Difference& d : differences)
    for (const auto& how : copyings)
      for (bool flushFails : {false, true}) {
        SCOPED_TRACE(std::string(d.what) + ", " + how.what + (flushFails ? ", flush failing" : ""));
        TempDirectory area;
        std::string oldBytes = lines;
        if (d.at == std::string::npos)
          oldBytes.pop_back();
        else
          oldBytes[d.at] = '#';
        std::string old = area.put("descript.ion", oldBytes);
        setxattr(old.c_str(), "user.DOSATTRIB", "0x2", 3, 0);
        forgetDosView();
        flushes = 0;
        writeBacks.clear();
        copying = how.how;
        failFlushes = flushFails;
        int handle = host->openReplacement((area.dos() + "descript.ion").c_str());
        ASSERT_GE(handle, 0);
        const size_t kBlock = 48 * 1024;
        for (size_t at = 0; at < lines.size(); at += kBlock) {
          size_t count = std::min(kBlock, lines.size() - at);
          ASSERT_EQ(static_cast<long>(count),
                    host->writeHandle(handle, lines.data() + at, static_cast<long>(count)));
        }
        EXPECT_EQ(kHidden, host->hideReplacement(handle));
        int answer = host->finishReplacement(handle, true);
        copying = Copying::kWhole;
        failFlushes = false;

        EXPECT_EQ(flushFails ? kReplaceNotWritten : kReplaceDone, answer);
        EXPECT_TRUE((flushFails ? oldBytes : lines) == area.read("descript.ion"));
        EXPECT_EQ(1, flushes);
        EXPECT_EQ("0x2", dosAttributesAt(old));
        EXPECT_EQ(std::vector<std::string>{"descript.ion"}, area.names());
        long long next = 0;
        for (const auto& range : writeBacks) {
          EXPECT_EQ(next, range.first) << "the disk started on the new file in order";
          next = range.first + range.second;
        }
        EXPECT_LE(next, static_cast<long long>(lines.size()));
        EXPECT_GT(next, static_cast<long long>(lines.size() / 2))
            << "the flush should find most of the file on its way to the disk";
      }
}

// A first file has no flush to wait for, and an unchanged one is not
// written: the disk is started on neither.
TEST_F(PosixHostTest, DiskIsStartedOnlyOnTheReplacementOfAnOldFile) {
  const std::string lines = bigLines();
  for (bool unchanged : {false, true}) {
    SCOPED_TRACE(unchanged ? "unchanged" : "first file");
    TempDirectory area;
    if (unchanged)
      area.put("descript.ion", lines);
    forgetDosView();
    writeBacks.clear();
    int handle = host->openReplacement((area.dos() + "descript.ion").c_str());
    ASSERT_GE(handle, 0);
    ASSERT_EQ(static_cast<long>(lines.size()),
              host->writeHandle(handle, lines.data(), static_cast<long>(lines.size())));
    EXPECT_EQ(kReplaceDone, host->finishReplacement(handle, true));
    EXPECT_TRUE(lines == area.read("descript.ion"));
    EXPECT_TRUE(writeBacks.empty());
  }
}

// Another program that writes, replaces or removes the old DESCRIPT.ION
// between the first look at it and the new file's taking its place: the
// new one, made without what that program wrote, never takes its place,
// and nothing is left of it.  So too where the old file changed after the
// area read it (/k) and before its replacement began.
TEST_F(PosixHostTest, OldFileChangedMeanwhileIsNeverReplaced) {
  struct Change {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* after;  // the old file's bytes after it; nullptr: gone
  };
  const Change changes[] = {
      {"rewritten in place, the same size",
       [](const std::string& path) {
         FILE* f = fopen(path.c_str(), "r+");
         fputs("SAME\r\n", f);
         fclose(f);
       },
       "SAME\r\n"},
      {"a line added", [](const std::string& path) {
         FILE* f = fopen(path.c_str(), "a");
         fputs("TYPED.TXT Typed\r\n", f);
         fclose(f);
       },
       "same\r\nTYPED.TXT Typed\r\n"},
      {"another file put in its place",
       [](const std::string& path) {
         std::string next = path + ".new";
         FILE* f = fopen(next.c_str(), "w");
         fputs("same\r\n", f);
         fclose(f);
         rename(next.c_str(), path.c_str());
       },
       "same\r\n"},
      {"removed", [](const std::string& path) { unlink(path.c_str()); }, nullptr},
  };
  enum When { kWhileWritten, kAfterItWasRead };
  for (const Change& change : changes)
    for (const char* newBytes : {"same\r\n", "other\r\n"})
      for (When when : {kWhileWritten, kAfterItWasRead}) {
        SCOPED_TRACE(std::string(change.what) + ", new file " + newBytes +
                     (when == kWhileWritten ? ", while written" : ", after it was read"));
        TempDirectory area;
        std::string old = area.put("descript.ion", "same\r\n");
        setxattr(old.c_str(), "user.DOSATTRIB", "0x2", 3, 0);
        forgetDosView();
        host->areaFinished();
        std::string path = area.dos() + "descript.ion";
        if (when == kAfterItWasRead) {
          int read = host->openForReading(path.c_str());
          ASSERT_GE(read, 0);
          host->closeHandle(read);
        }
        usleep(20000);  // so that a change shows in the change time
        if (when == kAfterItWasRead)
          change.make(old);
        int handle = host->openReplacement(path.c_str());
        ASSERT_GE(handle, 0);
        long length = static_cast<long>(strlen(newBytes));
        EXPECT_EQ(length, host->writeHandle(handle, newBytes, length));
        EXPECT_EQ(kHidden, host->hideReplacement(handle));
        if (when == kWhileWritten)
          change.make(old);
        EXPECT_EQ(kReplaceOldChanged, host->finishReplacement(handle, true));

        if (change.after)
          EXPECT_EQ(change.after, area.read("descript.ion"));
        else
          EXPECT_EQ(std::vector<std::string>{}, area.names());
        EXPECT_EQ(0u, temporaryFiles(area)) << "no temporary file left";
      }
}

// Writes "same\r\n" as the new DESCRIPT.ION of `area`, hidden; true when
// the old file was left in place (its inode kept).
bool leftInPlace(Host* host, const TempDirectory& area) {
  struct stat before, after;
  if (lstat(area.host("descript.ion").c_str(), &before) != 0)
    return false;
  forgetDosView();
  int handle = host->openReplacement((area.dos() + "descript.ion").c_str());
  EXPECT_GE(handle, 0);
  if (handle < 0)
    return false;
  EXPECT_EQ(6, host->writeHandle(handle, "same\r\n", 6));
  EXPECT_EQ(kHidden, host->hideReplacement(handle));
  EXPECT_EQ(kReplaceDone, host->finishReplacement(handle, true));
  EXPECT_EQ("same\r\n", area.read("descript.ion"));
  return lstat(area.host("descript.ion").c_str(), &after) == 0 && before.st_ino == after.st_ino;
}

// The same bytes and attributes, but a new file that would show another
// mode or group than the old one has: it takes the old one's place.  The
// mode: hiding gives the owner the write bit that only the group had, or
// the other spelling beside it allows less.
TEST_F(PosixHostTest, NewFileOfAnotherModeReplacesTheOld) {
  struct Case {
    const char* what;
    int mode;
    int otherSpellingMode;  // of DESCRIPT.ION beside it, or 0 for none
    int modeAfter;
  } cases[] = {
      {"the mode it would have", 0640, 0, 0640},
      {"the owner's write bit, given by hiding", 0460, 0, 0660},
      {"a stricter other spelling beside it", 0644, 0640, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory area;
    std::string old = area.put("descript.ion", "same\r\n");
    setxattr(old.c_str(), "user.DOSATTRIB", "0x2", 3, 0);
    chmod(old.c_str(), static_cast<mode_t>(c.mode));
    if (c.otherSpellingMode) {
      chmod(area.put("DESCRIPT.ION", "other\r\n").c_str(), static_cast<mode_t>(c.otherSpellingMode));
    }
    EXPECT_EQ(c.mode == c.modeAfter, leftInPlace(host, area));
    EXPECT_EQ(c.modeAfter, modeOf(area.host("descript.ion")));
    EXPECT_EQ(std::vector<std::string>{"descript.ion"}, area.names());
  }
}

TEST_F(PosixHostTest, NewFileOfAnotherGroupReplacesTheOld) {
  if (geteuid() != 0)
    GTEST_SKIP() << "an old file of a group the runner is not in takes root to make";
  // A run as nobody over nobody's file of another group: the new file can't
  // be given that group, so it shows nobody's own, and replaces the old one.
  TempDirectory area;
  chmod(area.host().c_str(), 0777);
  std::string old = area.put("descript.ion", "same\r\n");
  setxattr(old.c_str(), "user.DOSATTRIB", "0x2", 3, 0);
  ASSERT_EQ(0, chown(old.c_str(), 65534, 4321));
  chmod(old.c_str(), 0644);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      _exit(3);
    _exit(leftInPlace(host, area) ? 1 : ::testing::Test::HasFailure() ? 2 : 0);
  }
  int status = -1;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "1: left in place, 2: a check failed, 3: no nobody";
  struct stat st;
  ASSERT_EQ(0, stat(old.c_str(), &st));
  EXPECT_EQ(65534u, st.st_gid);
}

// Both spellings as two files: the new one replaces both, with only the
// permission bits that both have, and the other spelling goes; its
// read-only bit (by the mode or by Samba's attribute) keeps both, and is
// said to be why.  The index forgets a spelling that went.
TEST_F(PosixHostTest, BothSpellingsAreReplacedByOne) {
  struct Case {
    const char* what;
    int lowerMode, upperMode;
    const char* upperAttributes;
    bool replaced;
    int modeAfter;
  } cases[] = {
      {"both writable", 0664, 0646, "", true, 0644},
      {"the other spelling read-only", 0644, 0444, "", false, 0644},
      {"the other spelling read-only by Samba's bit", 0644, 0644, "0x21", false, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory area;
    forgetDosView();
    chmod(area.put("descript.ion", "lower").c_str(), static_cast<mode_t>(c.lowerMode));
    std::string upper = area.put("DESCRIPT.ION", "upper");
    chmod(upper.c_str(), static_cast<mode_t>(c.upperMode));
    if (*c.upperAttributes) {
      setxattr(upper.c_str(), "user.DOSATTRIB", c.upperAttributes, strlen(c.upperAttributes), 0);
    }
    std::string path = area.dos() + "descript.ion";
    char spelling[80] = "";
    EXPECT_TRUE(host->otherSpelling(path.c_str(), spelling, sizeof spelling));
    EXPECT_STREQ("DESCRIPT.ION", spelling);
    EXPECT_EQ(!c.replaced, host->isReadOnly(path.c_str()));
    int handle = host->openReplacement(path.c_str());
    EXPECT_EQ(c.replaced, handle >= 0);
    if (handle >= 0) {
      EXPECT_EQ(3, host->writeHandle(handle, "new", 3));
      EXPECT_EQ(kReplaceDone, host->finishReplacement(handle, true));
      EXPECT_EQ(std::vector<std::string>{"descript.ion"}, area.names());
      EXPECT_EQ("new", area.read("descript.ion"));
      EXPECT_FALSE(host->otherSpelling(path.c_str(), spelling, sizeof spelling));
    } else {
      EXPECT_EQ((std::vector<std::string>{"DESCRIPT.ION", "descript.ion"}), area.names());
      EXPECT_EQ("upper", area.read("DESCRIPT.ION"));
    }
    EXPECT_EQ(c.modeAfter, modeOf(area.host("descript.ion")));
  }
}

// An old file of another spelling goes once the new one is in place, and
// the index knows: its name now finds the new file's spelling.
TEST_F(PosixHostTest, OldSpellingGoesFromTheDiskAndTheIndex) {
  dir.put("DESCRIPT.ION", "old");
  EXPECT_EQ(kReplaceDone, replace("descript.ion", "new", true));
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, dir.names());
  char spelling[80] = "";
  EXPECT_TRUE(host->findName((dir.dos() + "DESCRIPT.ION").c_str(), spelling, sizeof spelling));
  EXPECT_STREQ("descript.ion", spelling);
  char other[80] = "";
  EXPECT_FALSE(host->otherSpelling((dir.dos() + "descript.ion").c_str(), other, sizeof other));
}

TEST_F(PosixHostTest, NewFileTakesTheNameAsSpelt) {
  EXPECT_EQ(0, replace("Descript.Ion", "new", true));
  EXPECT_EQ(std::vector<std::string>{"Descript.Ion"}, dir.names());
  EXPECT_TRUE(host->pathExists((dir.dos() + "DESCRIPT.ION").c_str()));
}

TEST_F(PosixHostTest, SetHiddenClearsReadOnlyAndKeepsTheOtherBits) {
  // Read-only goes, by its bit and by the mode; archive and system stay.
  std::string path = dir.put("FILE.TXT", "x");
  setxattr(path.c_str(), "user.DOSATTRIB", "0x25", 4, 0);
  chmod(path.c_str(), 0444);

  EXPECT_EQ(0, host->setHidden((dir.dos() + "file.txt").c_str()));
  EXPECT_EQ("0x26", dosAttributesAt(path));
  EXPECT_EQ(0644, modeOf(path));
  EXPECT_NE(0, host->setHidden((dir.dos() + "absent.txt").c_str()));
}

TEST_F(PosixHostTest, SizeAndDeletionFindHiddenFilesInAnyCase) {
  std::string path = dir.put("HIDDEN.TXT", "12345");
  setxattr(path.c_str(), "user.DOSATTRIB", "0x2", 3, 0);
  chmod(path.c_str(), 0);

  long long size = -1;
  EXPECT_EQ(0, host->fileSize((dir.dos() + "hidden.txt").c_str(), &size));
  EXPECT_EQ(5, size);
  EXPECT_NE(0, host->fileSize((dir.dos() + "absent.txt").c_str(), &size));
  EXPECT_TRUE(host->pathExists((dir.dos() + "Hidden.Txt").c_str()));

  EXPECT_EQ(0, host->deleteFile((dir.dos() + "hidden.txt").c_str()));
  EXPECT_FALSE(host->pathExists((dir.dos() + "HIDDEN.TXT").c_str()));
  EXPECT_TRUE(dir.names().empty());
  EXPECT_NE(0, host->deleteFile((dir.dos() + "hidden.txt").c_str()));
}

// For today's file managers a name is written as the disk spells it.
TEST_F(PosixHostTest, FindNameGivesTheSpellingOnDisk) {
  dir.put("Mixed.Txt", "");
  dir.put("exact.TXT", "");
  dir.put("EXACT.txt", "");
  char spelling[80] = "";
  EXPECT_TRUE(host->findName((dir.dos() + "MIXED.TXT").c_str(), spelling, sizeof spelling));
  EXPECT_STREQ("Mixed.Txt", spelling);
  // The exact spelling first, else the first in byte order.
  EXPECT_TRUE(host->findName((dir.dos() + "exact.TXT").c_str(), spelling, sizeof spelling));
  EXPECT_STREQ("exact.TXT", spelling);
  EXPECT_TRUE(host->findName((dir.dos() + "Exact.Txt").c_str(), spelling, sizeof spelling));
  EXPECT_STREQ("EXACT.txt", spelling);
  EXPECT_FALSE(host->findName((dir.dos() + "absent.txt").c_str(), spelling, sizeof spelling));
  EXPECT_FALSE(host->findName((dir.dos() + "MIXED.TXT").c_str(), spelling, 9));
}

TEST_F(PosixHostTest, ReadingRefusesWhatIsNoFile) {
  mkdir(dir.host("FILES.BBS").c_str(), 0755);
  ASSERT_EQ(0, mkfifo(dir.host("PIPE.BBS").c_str(), 0644));
  int handle = host->openForReading((dir.dos() + "files.bbs").c_str());
  if (handle >= 0) {
    EXPECT_FALSE(host->handleIsFile(handle));
    host->closeHandle(handle);
  }
  // Opening a FIFO with no writer must not hang.
  handle = host->openForReading((dir.dos() + "pipe.bbs").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(host->handleIsFile(handle));
  host->closeHandle(handle);
}

}  // namespace

TEST_F(PosixHostTest, StoppedRunTakesItsTemporaryFileAlong) {
  dir.put("descript.ion", "old");
  for (int stop : {SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(stop);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int handle = host->openReplacement((dir.dos() + "descript.ion").c_str());
      host->writeHandle(handle, "half", 4);
      raise(stop);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(stop, WTERMSIG(status));
    EXPECT_EQ(std::vector<std::string>{"descript.ion"}, dir.names());
    EXPECT_EQ("old", dir.read("descript.ion"));
  }
}


// ---- Replacements flushed in batches ---------------------------------------

// Areas in directories of their own, each with an old DESCRIPT.ION, whose
// new files wait in one batch.
class PosixHostBatchTest : public PosixHostTest {
 protected:
  void SetUp() override {
    PosixHostTest::SetUp();
    host->startReplacementBatch();
    host->letReplacementsWait(true);
    flushes = fileSystemFlushes = 0;
  }
  void TearDown() override {
    host->letReplacementsWait(false);
    host->startReplacementBatch();
    failFlushes = failFileSystemFlushes = false;
    PosixHostTest::TearDown();
  }

  // The area `name` in `base`, its old file holding "old".
  std::string area(TempDirectory& base, const std::string& name) {
    EXPECT_EQ(0, mkdir(base.host(name).c_str(), 0755));
    base.put(name + "/descript.ion", "old");
    forgetDosView();  // what the host knew of the folders above it
    return base.dos() + name + "\\descript.ion";
  }

  // Writes `bytes` as the new file at `path` and finishes it, kept.
  int finish(const std::string& path, const std::string& bytes) {
    int handle = host->openReplacement(path.c_str());
    EXPECT_GE(handle, 0);
    if (handle < 0)
      return -1;
    EXPECT_EQ(static_cast<long>(bytes.size()),
              host->writeHandle(handle, bytes.data(), static_cast<long>(bytes.size())));
    int answer = host->finishReplacement(handle, true);
    host->areaFinished();
    return answer;
  }
};

// The new files wait, unflushed, each old file in place and its temporary
// file beside it; settling flushes them with one syncfs where they share a
// file system (and the kernel tells syncfs's errors), else with fsync each
// (on two file systems, or where syncfs fails), and only then puts each in
// place.  A flush that fails keeps every old file.
TEST_F(PosixHostBatchTest, WaitingFilesAreFlushedTogetherThenPlaced) {
  struct utsname name;
  ASSERT_EQ(0, uname(&name));
  int major = 0, minor = 0;
  sscanf(name.release, "%d.%d", &major, &minor);
  const bool tells = major > 5 || (major == 5 && minor >= 8);
  TempDirectory memory("/dev/shm");
  struct Case {
    const char* what;
    bool secondInMemory;    // the second area on a tmpfs, the others on /tmp
    bool syncfsFails, fsyncFails;
    int syncfsCalls, fsyncCalls;
    int answer;
  };
  const Case cases[] = {
      {"one file system", false, false, false, tells ? 1 : 0, tells ? 0 : 3, kReplaceDone},
      {"two file systems", true, false, false, 0, 3, kReplaceDone},
      {"syncfs fails", false, true, false, tells ? 1 : 0, 3, kReplaceDone},
      {"every flush fails", false, true, true, tells ? 1 : 0, 3, kReplaceNotWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.secondInMemory && memory.host().empty())
      continue;
    TempDirectory disk;
    std::vector<std::string> paths = {area(disk, "a"), area(c.secondInMemory ? memory : disk, "b"),
                                      area(disk, "c")};
    if (c.secondInMemory)
      memory.put("b/descript.ion", "old");
    for (const std::string& path : paths)
      EXPECT_EQ(kReplaceWaiting, finish(path, "new " + path));
    for (const char* name : {"a/descript.ion", "c/descript.ion"})
      EXPECT_EQ("old", disk.read(name)) << "in place until the batch is flushed";
    EXPECT_EQ(2u, disk.names("a").size()) << "the waiting file beside the old one";
    EXPECT_EQ(0, flushes + fileSystemFlushes) << "nothing flushed while they wait";
    failFileSystemFlushes = c.syncfsFails;
    failFlushes = c.fsyncFails;

    host->settleReplacements();

    EXPECT_EQ(c.syncfsCalls, fileSystemFlushes);
    EXPECT_EQ(c.fsyncCalls, flushes);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(c.answer, host->settledReplacement(i)) << i;
    std::string expectA = c.answer == kReplaceDone ? "new " + paths[0] : "old";
    EXPECT_EQ(expectA, disk.read("a/descript.ion"));
    EXPECT_EQ(std::vector<std::string>{"descript.ion"}, disk.names("a")) << "no temporary file left";
    EXPECT_EQ(std::vector<std::string>{"descript.ion"}, disk.names("c"));
    host->startReplacementBatch();
    failFlushes = failFileSystemFlushes = false;
    flushes = fileSystemFlushes = 0;
    if (c.secondInMemory) {
      EXPECT_EQ("new " + paths[1], memory.read("b/descript.ion"));
      ASSERT_EQ(0, system(("rm -rf '" + memory.host("b") + "'").c_str()));
    }
  }
}

// A file that can't take its old one's place (a directory put there while
// it waited) and an old file changed meanwhile are those areas' failures
// alone: the files before and after them are placed, their own old files
// stay, and no temporary file is left.
TEST_F(PosixHostBatchTest, FailureInTheMiddleOfABatchIsThatFilesAlone) {
  struct Case {
    const char* what;
    std::function<void(TempDirectory&)> meanwhile;
    int answer;
    const char* left;  // the middle area's DESCRIPT.ION afterwards, or nullptr: a directory
  };
  const Case cases[] = {
      {"a directory in its place",
       [](TempDirectory& d) {
         ASSERT_EQ(0, unlink(d.host("b/descript.ion").c_str()));
         ASSERT_EQ(0, mkdir(d.host("b/descript.ion").c_str(), 0755));
         d.put("b/descript.ion/inside", "");
       },
       kReplaceNotPlaced, nullptr},
      {"the old file changed by another program",
       [](TempDirectory& d) {
         FILE* f = fopen(d.host("b/descript.ion").c_str(), "a");
         fputs(" and more", f);
         fclose(f);
       },
       kReplaceOldChanged, "old and more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory disk;
    std::vector<std::string> paths = {area(disk, "a"), area(disk, "b"), area(disk, "c")};
    for (const std::string& path : paths)
      ASSERT_EQ(kReplaceWaiting, finish(path, "new"));
    c.meanwhile(disk);

    host->settleReplacements();

    EXPECT_EQ(kReplaceDone, host->settledReplacement(0));
    EXPECT_EQ(c.answer, host->settledReplacement(1));
    EXPECT_EQ(kReplaceDone, host->settledReplacement(2));
    EXPECT_EQ("new", disk.read("a/descript.ion"));
    EXPECT_EQ("new", disk.read("c/descript.ion"));
    if (c.left) {
      EXPECT_EQ(c.left, disk.read("b/descript.ion"));
    }
    EXPECT_EQ(std::vector<std::string>{"descript.ion"}, disk.names("b")) << "no temporary file left";
    host->startReplacementBatch();
  }
}

// What must see a waiting file in its place settles the batch first: a
// replacement in its directory, or a read of its old file.
TEST_F(PosixHostBatchTest, WaitingFileIsPlacedBeforeItsDirectoryIsUsedAgain) {
  for (bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "its old file read" : "another replacement there");
    TempDirectory disk;
    std::string path = area(disk, "a");
    std::string other = area(disk, "b");
    ASSERT_EQ(kReplaceWaiting, finish(other, "other new"));
    ASSERT_EQ(kReplaceWaiting, finish(path, "new"));
    if (reading) {
      int fd = host->openForReading(path.c_str());
      ASSERT_GE(fd, 0);
      char bytes[16];
      long got = host->readHandle(fd, bytes, sizeof bytes);
      host->closeHandle(fd);
      EXPECT_EQ("new", std::string(bytes, got > 0 ? static_cast<size_t>(got) : 0));
    } else {
      EXPECT_EQ(kReplaceWaiting, finish(path, "newer"));
      EXPECT_EQ("new", disk.read("a/descript.ion")) << "the first placed before the second began";
      host->settleReplacements();
      EXPECT_EQ(kReplaceDone, host->settledReplacement(2));
      EXPECT_EQ("newer", disk.read("a/descript.ion"));
    }
    EXPECT_EQ(kReplaceDone, host->settledReplacement(0)) << "the whole batch was settled";
    EXPECT_EQ(kReplaceDone, host->settledReplacement(1));
    EXPECT_EQ("other new", disk.read("b/descript.ion"));
    host->startReplacementBatch();
  }
}

// The batch is full at 256 files (a run's areas), or at 64 MiB held;
// files with no old one, empty ones and a run that lets none wait never
// wait.
TEST_F(PosixHostBatchTest, BatchIsBoundedAndHoldsOnlyReplacements) {
  TempDirectory disk;
  for (int i = 0; i < 256; ++i) {
    EXPECT_FALSE(host->replacementsBatchFull()) << i;
    ASSERT_EQ(kReplaceWaiting, finish(area(disk, "d" + std::to_string(i)), "new"));
  }
  EXPECT_TRUE(host->replacementsBatchFull());
  host->startReplacementBatch();
  EXPECT_FALSE(host->replacementsBatchFull());
  EXPECT_EQ("new", disk.read("d255/descript.ion"));

  ASSERT_EQ(kReplaceWaiting, finish(area(disk, "big"), std::string(64 << 20, 'x')));
  EXPECT_TRUE(host->replacementsBatchFull()) << "64 MiB held";
  host->startReplacementBatch();

  ASSERT_EQ(0, mkdir(disk.host("first").c_str(), 0755));
  EXPECT_EQ(kReplaceDone, finish(disk.dos() + "first\\descript.ion", "new"));
  EXPECT_EQ(kReplaceDone, finish(area(disk, "empty"), ""));
  EXPECT_EQ("", disk.read("empty/descript.ion"));
  host->letReplacementsWait(false);
  EXPECT_EQ(kReplaceDone, finish(area(disk, "alone"), "new"));
  EXPECT_EQ("new", disk.read("alone/descript.ion"));
}

// A stopped run takes every waiting file along, not only the one being
// written, and leaves each old file as it was.
TEST_F(PosixHostBatchTest, StoppedRunTakesEveryWaitingFileAlong) {
  for (int stop : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(stop));
    TempDirectory disk;
    std::vector<std::string> paths = {area(disk, "a"), area(disk, "b"), area(disk, "c")};
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (const std::string& path : paths)
        if (finish(path, "new") != kReplaceWaiting)
          _exit(1);
      int handle = host->openReplacement((disk.dos() + "being-written").c_str());
      host->writeHandle(handle, "half", 4);
      raise(stop);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(stop, WTERMSIG(status));
    for (const char* name : {"a", "b", "c"}) {
      EXPECT_EQ(std::vector<std::string>{"descript.ion"}, disk.names(name)) << name;
      EXPECT_EQ("old", disk.read(std::string(name) + "/descript.ion"));
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), disk.names());
  }
}

TEST(PosixHostConsole, StandardOutputWithoutAReaderFailsButDoesNotKill) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int ends[2];
    if (pipe(ends) != 0)
      _exit(2);
    close(ends[0]);
    dup2(ends[1], 1);
    _exit(systemHost()->writeStandardOutput("lost", 4) == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));
}

#endif  // !_WIN32
