// The Windows host on a real file system: replacing a hidden DESCRIPT.ION,
// refusing a read-only one, losing nothing when a replacement is abandoned,
// and the current directory as MS-DOS writes it.  Built for Windows only.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host.h"

namespace {

// A fresh directory under the system's temporary folder, removed afterwards.
class Win32Host : public testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(sizeof base, base));
    for (int n = 0; n < 1000; ++n) {
      std::string candidate =
          std::string(base) + "bbh" + std::to_string(GetCurrentProcessId() % 10000) + "-" + std::to_string(n);
      if (CreateDirectoryA(candidate.c_str(), nullptr)) {
        directory_ = candidate;
        break;
      }
    }
    ASSERT_FALSE(directory_.empty());
    host_ = systemHost();
  }

  void TearDown() override {
    for (const std::string& name : names()) {
      std::string full = path(name);
      SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFileA(full.c_str()))
        RemoveDirectoryA(full.c_str());
    }
    RemoveDirectoryA(directory_.c_str());
  }

  std::string path(const std::string& name) const { return directory_ + "\\" + name; }

  void write(const std::string& name, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE h = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD wrote = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(h);
    ASSERT_EQ(bytes.size(), wrote);
  }

  std::string read(const std::string& name) const {
    HANDLE h = CreateFileA(path(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return "(none)";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
      bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
  }

  DWORD attributes(const std::string& name) const {
    return GetFileAttributesA(path(name).c_str());
  }

  // Every name in the directory, hidden ones too, as the system spells them.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path("*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
      return found;
    do {
      std::string name = entry.cFileName;
      if (name != "." && name != "..")
        found.push_back(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
  }

  // Replaces `name` with `bytes` through the host; the result of finishing.
  int replace(const std::string& name, const std::string& bytes, bool keep) {
    int handle = host_->openReplacement(path(name).c_str());
    EXPECT_GE(handle, 0);
    if (handle < 0)
      return -1;
    EXPECT_EQ(static_cast<long>(bytes.size()), host_->writeHandle(handle, bytes.data(), static_cast<long>(bytes.size())));
    return host_->finishReplacement(handle, keep);
  }

  std::string directory_;
  Host* host_ = nullptr;
};

const DWORD kKeptBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;

// CREATE_ALWAYS over a hidden file is refused on Windows; the host never
// opens the old file, so a second run works.
TEST_F(Win32Host, ReplacesAHiddenFileAndKeepsItHidden) {
  write("DESCRIPT.ION", "old\r\n", FILE_ATTRIBUTE_HIDDEN);

  EXPECT_EQ(0, replace("descript.ion", "new\r\n", true));

  EXPECT_EQ("new\r\n", read("DESCRIPT.ION"));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), attributes("DESCRIPT.ION") & kKeptBits);
  EXPECT_EQ(std::vector<std::string>{"DESCRIPT.ION"}, names());
}

TEST_F(Win32Host, MakesANewFile) {
  EXPECT_EQ(0, replace("descript.ion", "new\r\n", true));

  EXPECT_EQ("new\r\n", read("descript.ion"));
  EXPECT_EQ(0u, attributes("descript.ion") & kKeptBits);
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, names());
}

// What the text stream does after a failed write: the old file is whole and
// the new contents are gone.
TEST_F(Win32Host, AbandonedReplacementLosesNothing) {
  write("descript.ion", "old\r\n", FILE_ATTRIBUTE_HIDDEN);

  EXPECT_EQ(0, replace("descript.ion", "half", false));

  EXPECT_EQ("old\r\n", read("descript.ion"));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), attributes("descript.ion") & kKeptBits);
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, names());
}

TEST_F(Win32Host, RefusesWhatItMustNotReplace) {
  write("descript.ion", "old\r\n", FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(CreateDirectoryA(path("SUB").c_str(), nullptr));

  EXPECT_EQ(-1, host_->openReplacement(path("descript.ion").c_str()));
  EXPECT_EQ(-1, host_->openReplacement(path("SUB").c_str()));
  EXPECT_EQ(-1, host_->openReplacement(path("NOSUCH\\descript.ion").c_str()));
  EXPECT_EQ(-1, host_->openReplacement((directory_ + "\\").c_str()));

  EXPECT_EQ("old\r\n", read("descript.ion"));
  EXPECT_EQ(2u, names().size());
}

TEST_F(Win32Host, AttributesSizesAndDeletion) {
  write("A.TXT", "12345", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);

  EXPECT_TRUE(host_->pathExists(path("a.txt").c_str()));
  EXPECT_TRUE(host_->pathExists(directory_.c_str()));
  EXPECT_FALSE(host_->pathExists(path("B.TXT").c_str()));
  char spelling[80] = "";
  EXPECT_TRUE(host_->findName(path("a.txt").c_str(), spelling, sizeof spelling));
  EXPECT_STREQ("A.TXT", spelling);
  EXPECT_FALSE(host_->findName(path("B.TXT").c_str(), spelling, sizeof spelling));
  ASSERT_EQ(0, host_->setHidden(path("A.TXT").c_str()));
  // Read-only and system go; Wine shows the archive bit beside hidden.
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), attributes("A.TXT") & kKeptBits);
  long long size = -1;
  ASSERT_EQ(0, host_->fileSize(path("A.TXT").c_str(), &size));
  EXPECT_EQ(5, size);
  EXPECT_NE(0, host_->fileSize(path("B.TXT").c_str(), &size));
  EXPECT_EQ(0, host_->deleteFile(path("A.TXT").c_str()));
  EXPECT_TRUE(names().empty());
  EXPECT_NE(0, host_->deleteFile(path("A.TXT").c_str()));
}

TEST_F(Win32Host, ReadsSeeksAndFindsTheEnd) {
  write("AREA.DAT", "0123456789");
  int handle = host_->openForReading(path("area.dat").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(host_->handleIsFile(handle));
  char buffer[16] = {};
  EXPECT_EQ(0, host_->handleAtEnd(handle));
  EXPECT_EQ(0, host_->seekHandle(handle, 6));
  EXPECT_EQ(4, host_->readHandle(handle, buffer, sizeof buffer));
  EXPECT_EQ("6789", std::string(buffer, 4));
  EXPECT_EQ(1, host_->handleAtEnd(handle));
  EXPECT_EQ(0, host_->readHandle(handle, buffer, sizeof buffer));
  EXPECT_EQ(0, host_->seekHandle(handle, 20));
  EXPECT_EQ(1, host_->handleAtEnd(handle));
  EXPECT_EQ(0, host_->closeHandle(handle));

  // A directory and a device open, but are no files.
  for (std::string other : {directory_, std::string("NUL")}) {
    int h = host_->openForReading(other.c_str());
    ASSERT_GE(h, 0) << other;
    EXPECT_FALSE(host_->handleIsFile(h)) << other;
    EXPECT_EQ(0, host_->closeHandle(h));
  }
  EXPECT_EQ(0, host_->handleAtEnd(host_->openForReading("NUL")));
  EXPECT_EQ(-1, host_->openForReading(path("NOSUCH").c_str()));
  EXPECT_EQ(-1, host_->openForReading(""));
}

// The handle that the host holds on a file whose final path contains
// `part`, found among the process's handles.
HANDLE handleOn(const std::string& part) {
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    HANDLE h = reinterpret_cast<HANDLE>(value);
    if (GetFileType(h) != FILE_TYPE_DISK)
      continue;
    char name[MAX_PATH * 2];
    DWORD length = GetFinalPathNameByHandleA(h, name, sizeof name, FILE_NAME_NORMALIZED);
    if (length > 0 && length < sizeof name && std::string(name, length).find(part) != std::string::npos)
      return h;
  }
  return INVALID_HANDLE_VALUE;
}

// A close that fails may mean the new contents never reached the disk: the
// old file stays and the caller hears of it.  A handle protected from
// closing is one that the system refuses to close.
TEST_F(Win32Host, FailedCloseIsAFailure) {
  write("descript.ion", "old\r\n", FILE_ATTRIBUTE_HIDDEN);
  int handle = host_->openReplacement(path("descript.ion").c_str());
  ASSERT_GE(handle, 0);
  ASSERT_EQ(5, host_->writeHandle(handle, "new\r\n", 5));
  HANDLE file = handleOn("~blurbit");
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  ASSERT_TRUE(SetHandleInformation(file, HANDLE_FLAG_PROTECT_FROM_CLOSE, HANDLE_FLAG_PROTECT_FROM_CLOSE));

  EXPECT_NE(0, host_->finishReplacement(handle, true));

  SetHandleInformation(file, HANDLE_FLAG_PROTECT_FROM_CLOSE, 0);
  CloseHandle(file);
  EXPECT_EQ("old\r\n", read("descript.ion"));
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, names());
}

TEST_F(Win32Host, ReadOnlyIsAFilesAttribute) {
  write("RO.TXT", "x", FILE_ATTRIBUTE_READONLY);
  write("RW.TXT", "x");
  EXPECT_TRUE(host_->isReadOnly(path("ro.txt").c_str()));
  EXPECT_FALSE(host_->isReadOnly(path("RW.TXT").c_str()));
  EXPECT_FALSE(host_->isReadOnly(path("NOSUCH.TXT").c_str()));
  EXPECT_FALSE(host_->isReadOnly(directory_.c_str()));
}

// A directory is one; a file, a device and nothing are not.  One directory
// has one identity however a path spells it.
TEST_F(Win32Host, DirectoriesAndTheirIdentity) {
  ASSERT_TRUE(CreateDirectoryA(path("SUB").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(path("OTHER").c_str(), nullptr));
  write("FILE.TXT", "x");
  EXPECT_TRUE(host_->isDirectory(path("SUB").c_str()));
  EXPECT_TRUE(host_->isDirectory(path("sub").c_str()));
  EXPECT_FALSE(host_->isDirectory(path("FILE.TXT").c_str()));
  EXPECT_FALSE(host_->isDirectory(path("NOSUCH").c_str()));
  EXPECT_FALSE(host_->isDirectory(path("NUL").c_str()));

  DirectoryIdentity sub, lower, other, none;
  ASSERT_TRUE(host_->directoryIdentity(path("SUB").c_str(), &sub));
  ASSERT_TRUE(host_->directoryIdentity(path("sub").c_str(), &lower));
  ASSERT_TRUE(host_->directoryIdentity(path("OTHER").c_str(), &other));
  EXPECT_TRUE(sameIdentity(sub, lower));
  EXPECT_FALSE(sameIdentity(sub, other));
  EXPECT_FALSE(host_->directoryIdentity(path("FILE.TXT").c_str(), &none));
  EXPECT_FALSE(host_->directoryIdentity(path("NOSUCH").c_str(), &none));
}

// Positions past 4 GiB are not taken modulo 2^32: the record loop of a
// large area file would start again at the beginning.
TEST_F(Win32Host, SeeksPastFourGibibytes) {
  write("AREA.DAT", "0123456789");
  int handle = host_->openForReading(path("AREA.DAT").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(0, host_->seekHandle(handle, (1ull << 32) + 6));
  EXPECT_EQ(1, host_->handleAtEnd(handle));
  EXPECT_NE(0, host_->seekHandle(handle, 1ull << 63));
  EXPECT_EQ(0, host_->closeHandle(handle));
}

// Windows consoles and tools expect CR LF.
TEST_F(Win32Host, ConsoleLineEndIsCrLf) {
  EXPECT_TRUE(host_->consoleLineEndIsCrLf());
}

TEST_F(Win32Host, CurrentDirectoryAsMsDosWritesIt) {
  char before[MAX_PATH];
  GetCurrentDirectoryA(sizeof before, before);
  // A lower-case drive letter, as "cd c:\bbs" may leave it.
  std::string lower = directory_;
  lower[0] = static_cast<char>(tolower(static_cast<unsigned char>(lower[0])));
  ASSERT_TRUE(SetCurrentDirectoryA(lower.c_str()));
  char text[80] = "untouched";
  int got = host_->currentDirectory(text, sizeof text);
  char tooSmall[8] = "same";
  int small = host_->currentDirectory(tooSmall, sizeof tooSmall);
  std::string root = directory_.substr(0, 3);
  ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
  char atRoot[80] = "";
  int rootGot = host_->currentDirectory(atRoot, sizeof atRoot);
  SetCurrentDirectoryA(before);

  if (directory_.size() < 80) {
    ASSERT_EQ(0, got);
    EXPECT_STREQ(directory_.c_str(), text);
  }
  EXPECT_NE(0, small);
  EXPECT_STREQ("same", tooSmall);
  ASSERT_EQ(0, rootGot);
  EXPECT_EQ(root, atRoot);
  EXPECT_EQ(':', atRoot[1]);
  EXPECT_TRUE(atRoot[0] >= 'A' && atRoot[0] <= 'Z');
}

}  // namespace
#endif  // _WIN32
