// The Windows host on a real file system: replacing a hidden DESCRIPT.ION,
// refusing a read-only one, losing nothing when a replacement is abandoned,
// flushing and keeping the old file's security, names that Windows takes
// for other things, and the current directory as MS-DOS writes it.  Built
// for Windows only.
#ifdef _WIN32
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "convert/convert.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/wine_mode-win32.h"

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

  // The owner, group and access list of a file, as text ("O:...G:...D:...").
  std::string security(const std::string& name) const {
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    std::vector<DWORD> descriptor(1024);
    DWORD need = 0;
    if (!GetFileSecurityA(path(name).c_str(), what, descriptor.data(),
                          static_cast<DWORD>(descriptor.size() * sizeof(DWORD)), &need))
      return "(none)";
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.data(), SDDL_REVISION_1, what,
                                                              &text, nullptr))
      return "(unreadable)";
    std::string result = text;
    LocalFree(text);
    return result;
  }

  std::string directory_;
  Host* host_ = nullptr;
};

// The string form of the account that runs the tests ("S-1-5-21-...").
std::string ownAccount() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return "";
  std::vector<DWORD> user(256);
  DWORD size = 0;
  std::string result;
  char* text = nullptr;
  if (GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size() * sizeof(DWORD)), &size) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
    result = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return result;
}

// Puts `by` in the place of the function that this program imports under
// `name`, for every call the program makes to it; gives the one it had.
void* replaceImport(const char* name, void* by) {
  BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  IMAGE_NT_HEADERS* headers =
      reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  IMAGE_DATA_DIRECTORY imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (IMAGE_IMPORT_DESCRIPTOR* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name; ++module) {
    IMAGE_THUNK_DATA* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (module->OriginalFirstThunk ? module->OriginalFirstThunk : module->FirstThunk));
    IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal) ||
          strcmp(reinterpret_cast<const char*>(
                     reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name),
                 name) != 0)
        continue;
      DWORD was;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was);
      void* before = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(by);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
      return before;
    }
  }
  return nullptr;
}

// FlushFileBuffers as the host sees it while a FlushWatch lives: each call
// counted, and failing on request.
int g_flushes = 0;
bool g_flushFails = false;
BOOL(WINAPI* g_realFlush)(HANDLE) = nullptr;
BOOL WINAPI watchedFlush(HANDLE file) {
  ++g_flushes;
  if (g_flushFails) {
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  return g_realFlush(file);
}
struct FlushWatch {
  explicit FlushWatch(bool fails) {
    g_flushes = 0;
    g_flushFails = fails;
    g_realFlush = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(
        replaceImport("FlushFileBuffers", reinterpret_cast<void*>(&watchedFlush)));
  }
  ~FlushWatch() {
    if (g_realFlush)
      replaceImport("FlushFileBuffers", reinterpret_cast<void*>(g_realFlush));
  }
  bool active() const { return g_realFlush != nullptr; }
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

// A walk's hold on a directory: held, the folder can't be renamed (nor
// swapped for a link), and can once let go; a file is not held as a
// directory.  The top is held by its path.
TEST_F(Win32Host, HeldDirectoryStaysInPlace) {
  ASSERT_TRUE(CreateDirectoryA(path("SUB").c_str(), nullptr));
  write("FILE.TXT", "x");
  int top = host_->holdDirectory(kNotHeld, "", (directory_ + "\\").c_str());
  ASSERT_NE(kNotHeld, top);
  int sub = host_->holdDirectory(top, "SUB", path("SUB\\").c_str());
  ASSERT_NE(kNotHeld, sub);
  EXPECT_EQ(kNotHeld, host_->holdDirectory(top, "FILE.TXT", path("FILE.TXT\\").c_str()));
  EXPECT_FALSE(MoveFileA(path("SUB").c_str(), path("MOVED").c_str()));
  host_->releaseDirectory(sub);
  EXPECT_TRUE(MoveFileA(path("SUB").c_str(), path("MOVED").c_str()));
  host_->releaseDirectory(top);
}

// True under Wine, whose ntdll says its version.
bool underWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Makes `link` in `directory` a directory link to its sibling `target`:
// under Wine a Unix link (the kind Wine follows), made by ln, which Wine
// starts as it starts a Windows program; elsewhere a Windows one.  False
// where this account can't make one.
bool makeDirectoryLink(const std::string& directory, const std::string& link,
                       const std::string& target) {
  std::string full = directory + "\\" + link;
  if (!underWine()) {
    const DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    return CreateSymbolicLinkA(full.c_str(), (directory + "\\" + target).c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged) != 0;
  }
  std::string command = "/bin/ln -s " + target + " " + link;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                      directory.c_str(), &startup, &started))
    return false;
  WaitForSingleObject(started.hProcess, 10000);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  // The wait above does not always wait for a Unix program: the link is
  // looked for until it is there.
  for (int i = 0; i < 200 && GetFileAttributesA(full.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(25);
  return GetFileAttributesA(full.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A directory link in a folder's place, as one swapped in after the
// listing: not held, so not entered; the folder it leads to is.
TEST_F(Win32Host, LinkInAFoldersPlaceIsNotHeld) {
  ASSERT_TRUE(CreateDirectoryA(path("REAL").c_str(), nullptr));
  if (!makeDirectoryLink(directory_, "LINK", "REAL"))
    GTEST_SKIP() << "this system makes no directory link for this account (error "
                 << GetLastError() << ")";
  int top = host_->holdDirectory(kNotHeld, "", (directory_ + "\\").c_str());
  ASSERT_NE(kNotHeld, top);
  EXPECT_EQ(kNotHeld, host_->holdDirectory(top, "LINK", path("LINK\\").c_str()));
  int real = host_->holdDirectory(top, "REAL", path("REAL\\").c_str());
  EXPECT_NE(kNotHeld, real);
  host_->releaseDirectory(real);
  host_->releaseDirectory(top);
  if (!RemoveDirectoryA(path("LINK").c_str()))
    DeleteFileA(path("LINK").c_str());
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

// A new DESCRIPT.ION that replaces an old one is on the disk before it takes
// its place; a first one needs no flush, and a thrown-away one none either.
TEST_F(Win32Host, FlushesTheNewFileOnlyWhereItReplacesAnOldOne) {
  struct Case {
    const char* what;
    bool old;
    bool keep;
    int flushes;
  };
  for (const Case& c : {Case{"an old file replaced", true, true, 1}, Case{"a first file", false, true, 0},
                        Case{"a replacement thrown away", true, false, 0}}) {
    SCOPED_TRACE(c.what);
    if (c.old)
      write("descript.ion", "old\r\n", FILE_ATTRIBUTE_HIDDEN);
    FlushWatch watch(false);
    ASSERT_TRUE(watch.active());

    EXPECT_EQ(kReplaceDone, replace("descript.ion", "new\r\n", c.keep));

    EXPECT_EQ(c.flushes, g_flushes);
    EXPECT_EQ(c.keep ? "new\r\n" : "old\r\n", read("descript.ion"));
    EXPECT_EQ(std::vector<std::string>{"descript.ion"}, names());
    SetFileAttributesA(path("descript.ion").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path("descript.ion").c_str());
  }
}

// A flush that fails is a failed write: the old file stays, the new one goes.
TEST_F(Win32Host, FailedFlushKeepsTheOldFile) {
  write("descript.ion", "old\r\n", FILE_ATTRIBUTE_HIDDEN);
  FlushWatch watch(true);
  ASSERT_TRUE(watch.active());

  EXPECT_EQ(kReplaceNotWritten, replace("descript.ion", "new\r\n", true));

  EXPECT_EQ(1, g_flushes);
  EXPECT_EQ("old\r\n", read("descript.ion"));
  EXPECT_EQ(std::vector<std::string>{"descript.ion"}, names());
}

// An old DESCRIPT.ION that another program holds open, without leave to
// delete it, can't be replaced: the new file was whole but not placed.
TEST_F(Win32Host, FileHeldOpenElsewhereIsNotReplaced) {
  write("DESCRIPT.ION", "old\r\n", FILE_ATTRIBUTE_HIDDEN);
  HANDLE held = CreateFileA(path("DESCRIPT.ION").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);

  EXPECT_EQ(kReplaceNotPlaced, replace("descript.ion", "new\r\n", true));

  CloseHandle(held);
  EXPECT_EQ("old\r\n", read("DESCRIPT.ION"));
  EXPECT_EQ(std::vector<std::string>{"DESCRIPT.ION"}, names());
  // Once it is let go, the next run replaces it.
  EXPECT_EQ(kReplaceDone, replace("descript.ion", "new\r\n", true));
  EXPECT_EQ("new\r\n", read("DESCRIPT.ION"));
}

// The new file takes the old one's owner and access list, not the ones a
// new file gets from its directory: an old file that only its owner may
// read stays so.
TEST_F(Win32Host, NewFileTakesTheOldOnesSecurity) {
  std::string owner = ownAccount();
  ASSERT_FALSE(owner.empty());
  write("descript.ion", "old\r\n", FILE_ATTRIBUTE_HIDDEN);
  write("FRESH.TXT", "");
  PSECURITY_DESCRIPTOR ownerOnly = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      ("D:P(A;;FA;;;SY)(A;;FA;;;" + owner + ")").c_str(), SDDL_REVISION_1, &ownerOnly, nullptr));
  ASSERT_TRUE(SetFileSecurityA(path("descript.ion").c_str(), DACL_SECURITY_INFORMATION, ownerOnly));
  LocalFree(ownerOnly);
  const std::string before = security("descript.ion");
  ASSERT_NE(security("FRESH.TXT"), before) << "the old file's list is one of its own";

  EXPECT_EQ(kReplaceDone, replace("descript.ion", "new\r\n", true));

  EXPECT_EQ("new\r\n", read("descript.ion"));
  EXPECT_EQ(before, security("descript.ion"));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), attributes("descript.ion") & kKeptBits);
}

// The new file is hidden through its handle before it takes the old one's
// place, and keeps the old one's system and archive attributes; a first
// one is hidden alone.
TEST_F(Win32Host, HidesTheNewFileThroughItsHandle) {
  struct Case {
    const char* what;
    DWORD old;  // 0: no old file
    DWORD now;
  };
  const DWORD kSystem = FILE_ATTRIBUTE_SYSTEM;
  for (const Case& c : {Case{"a first file", 0, FILE_ATTRIBUTE_HIDDEN},
                        Case{"an old hidden file", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
                        Case{"an old visible file", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_HIDDEN},
                        Case{"an old system file", kSystem, FILE_ATTRIBUTE_HIDDEN | kSystem}}) {
    SCOPED_TRACE(c.what);
    if (c.old)
      write("descript.ion", "old\r\n", c.old);
    int handle = host_->openReplacement(path("descript.ion").c_str());
    ASSERT_GE(handle, 0);
    ASSERT_EQ(5, host_->writeHandle(handle, "new\r\n", 5));

    EXPECT_EQ(kHidden, host_->hideReplacement(handle));
    EXPECT_EQ(kReplaceDone, host_->finishReplacement(handle, true));

    EXPECT_EQ("new\r\n", read("descript.ion"));
    EXPECT_EQ(c.now, attributes("descript.ion") & (kKeptBits | FILE_ATTRIBUTE_NORMAL));
    SetFileAttributesA(path("descript.ion").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path("descript.ion").c_str());
  }
}

// Which file a name holds, and when it was last written: a file left in
// place keeps both, one put in its place has another index.
struct FileState {
  DWORD volume = 0;
  DWORD indexHigh = 0, indexLow = 0;
  FILETIME written = {};
  bool operator==(const FileState& o) const {
    return volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow &&
           CompareFileTime(&written, &o.written) == 0;
  }
};

FileState stateOf(const std::string& path) {
  FileState state;
  HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION information;
  if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &information)) {
    state.volume = information.dwVolumeSerialNumber;
    state.indexHigh = information.nFileIndexHigh;
    state.indexLow = information.nFileIndexLow;
    state.written = information.ftLastWriteTime;
  }
  if (h != INVALID_HANDLE_VALUE)
    CloseHandle(h);
  return state;
}

// Gives the file at `path` a last write time of January 2001, so that a
// file written again within the same second can't pass for it.
void makeOld(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  SYSTEMTIME when = {2001, 1, 1, 1, 12, 0, 0, 0};
  FILETIME time;
  SystemTimeToFileTime(&when, &time);
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &time));
  CloseHandle(h);
}

// A new DESCRIPT.ION that comes out as the old one leaves the old one in
// place: no flush, no temporary file left, the same file index and time.
// Anything that differs (a byte, the length, an attribute, the access list,
// or the old file changed by another program while the new one was
// written) puts the new one in its place, flushed.  Under Wine the access
// list is a picture of the Unix mode, which the new file takes from the old
// one only once it is to be put in place: an old file whose mode changed
// meanwhile would pass that mode on, so it stays in place, with the mode
// it was given.
TEST_F(Win32Host, UnchangedFileStaysInPlace) {
  struct Case {
    const char* what;
    const char* old;
    DWORD oldAttributes;
    const char* fresh;
    void (*meanwhile)(const std::string& path);  // done to the old file during the run
    bool kept;
  };
  const DWORD kHiddenOnly = FILE_ATTRIBUTE_HIDDEN;
  auto none = [](const std::string&) {};
  auto rewrite = [](const std::string& old) {
    HANDLE h = CreateFileA(old.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    DWORD wrote = 0;
    WriteFile(h, "SAME", 4, &wrote, nullptr);
    CloseHandle(h);
  };
  auto ownerOnly = [](const std::string& old) {
    PSECURITY_DESCRIPTOR list = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        ("D:P(A;;FA;;;SY)(A;;FA;;;" + ownAccount() + ")").c_str(), SDDL_REVISION_1, &list, nullptr));
    EXPECT_TRUE(SetFileSecurityA(old.c_str(), DACL_SECURITY_INFORMATION, list));
    LocalFree(list);
  };
  for (const Case& c :
       {Case{"the same bytes and attributes", "same\r\n", kHiddenOnly, "same\r\n", none, true},
        Case{"the same, both empty", "", kHiddenOnly, "", none, true},
        Case{"another last byte", "same\r\n", kHiddenOnly, "same\r!", none, false},
        Case{"the old one longer", "same\r\n\r\n", kHiddenOnly, "same\r\n", none, false},
        Case{"the old one shorter", "same\r", kHiddenOnly, "same\r\n", none, false},
        Case{"the old one not hidden", "same\r\n", FILE_ATTRIBUTE_NORMAL, "same\r\n", none, false},
        Case{"the old one a system file", "same\r\n", kHiddenOnly | FILE_ATTRIBUTE_SYSTEM, "same\r\n", none,
             true},
        Case{"the old one written meanwhile", "same\r\n", kHiddenOnly, "same\r\n", rewrite, false},
        Case{"the old one's access list changed meanwhile", "same\r\n", kHiddenOnly, "same\r\n", ownerOnly,
             runsUnderWine()}}) {
    SCOPED_TRACE(c.what);
    write("DESCRIPT.ION", c.old, c.oldAttributes);
    makeOld(path("DESCRIPT.ION"));
    const FileState before = stateOf(path("DESCRIPT.ION"));
    FlushWatch watch(false);
    ASSERT_TRUE(watch.active());
    int handle = host_->openReplacement(path("descript.ion").c_str());
    ASSERT_GE(handle, 0);
    long length = static_cast<long>(strlen(c.fresh));
    ASSERT_EQ(length, host_->writeHandle(handle, c.fresh, length));
    c.meanwhile(path("DESCRIPT.ION"));

    EXPECT_EQ(kHidden, host_->hideReplacement(handle));
    EXPECT_EQ(kReplaceDone, host_->finishReplacement(handle, true));

    EXPECT_EQ(c.kept, stateOf(path("DESCRIPT.ION")) == before);
    EXPECT_EQ(c.kept ? 0 : 1, g_flushes);
    EXPECT_EQ(c.fresh, read("DESCRIPT.ION"));
    EXPECT_EQ(std::vector<std::string>{"DESCRIPT.ION"}, names());
    SetFileAttributesA(path("DESCRIPT.ION").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path("DESCRIPT.ION").c_str());
  }
}

// Windows finds "README" for "README." and a device for "NUL.TXT" in any
// directory: such names are no file here, whatever the directory holds.
TEST_F(Win32Host, NamesThatWindowsTakesForOthersAreNoFiles) {
  write("README", "x");
  write("NULL.TXT", "x");
  write("COM10.ZIP", "x");
  ASSERT_TRUE(CreateDirectoryA(path("SUB").c_str(), nullptr));
  struct Case {
    const char* name;
    bool exists;
  };
  for (const Case& c : {Case{"README.", false}, Case{"README..", false}, Case{"README ", false},
                        Case{"README. .", false}, Case{"...", false}, Case{"NUL", false},
                        Case{"nul.txt", false}, Case{"CON", false}, Case{"aux.zip", false},
                        Case{"PRN.TXT.ZIP", false}, Case{"CLOCK$", false}, Case{"COM1", false},
                        Case{"com9.arj", false}, Case{"LPT1.ZIP", false}, Case{"NUL .TXT", false},
                        Case{"README", true}, Case{"NULL.TXT", true}, Case{"COM10.ZIP", true},
                        Case{"SUB", true}, Case{"SUB\\.", true}, Case{"SUB\\..", true}}) {
    SCOPED_TRACE(c.name);
    char spelling[80] = "";
    EXPECT_EQ(c.exists, host_->pathExists(path(c.name).c_str()));
    EXPECT_EQ(c.exists, host_->findName(path(c.name).c_str(), spelling, sizeof spelling));
  }
}

// The area's conversion on the real disk.  Standard output is the tests'.
class Win32Conversion : public Win32Host {
 protected:
  std::string convert(RunSettings settings) {
    AreaEntry area;
    std::string directory = directory_ + "\\";
    std::string list = directory + "FILES.BBS";
    if (list.size() >= sizeof area.listPath)
      return "(the temporary folder's path is too long)";
    strcpy(area.directoryPath, directory.c_str());
    strcpy(area.listPath, list.c_str());
    AreaResult result = convertArea(area, settings, false);
    flushText(standardOutput());
    if (!areaConverted(result))
      return "(not converted)";
    return read("descript.ion");
  }
};

// A list may name a file by its short name (the one MS-DOS programs see),
// while the old DESCRIPT.ION that a file manager wrote names its long one.
// With /k the file is described once, under the list's name, with the old
// entry's data after Ctrl-D.
TEST_F(Win32Conversion, ShortNameInTheListAndLongNameInTheOldFile) {
  write("Long File Name.txt", "x");
  char shortName[MAX_PATH] = "";
  DWORD length = GetShortPathNameA(path("Long File Name.txt").c_str(), shortName, sizeof shortName);
  if (length == 0 || length >= sizeof shortName)
    GTEST_SKIP() << "this file system gives no short names";
  std::string alias = shortName;
  alias = alias.substr(alias.rfind('\\') + 1);  // the directory's names may be short too
  if (alias == "Long File Name.txt")
    GTEST_SKIP() << "this file system gives no short names";
  ASSERT_NE(std::string::npos, alias.find('~'));
  write("FILES.BBS", alias + " From the list\r\n");
  write("descript.ion", "\"Long File Name.txt\" Typed by hand\x04" "data\r\n", FILE_ATTRIBUTE_HIDDEN);
  RunSettings settings;
  settings.keepOldEntries = true;

  EXPECT_EQ(alias + " From the list\x04" "data\r\n", convert(settings));
}

// Under /u a name is written as the UTF-8 of its wide-character form,
// also where its characters lie outside the ANSI code page, whose form of
// the name is question marks.  The list names the file by its short name.
TEST_F(Win32Conversion, Utf8OfAWideName) {
  wchar_t wideDirectory[MAX_PATH];
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, directory_.c_str(), -1, wideDirectory, MAX_PATH), 0);
  std::wstring wideName = std::wstring(wideDirectory) + L"\\\x0416\x0443\x043A.txt";
  HANDLE h = CreateFileW(wideName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  wchar_t shortName[MAX_PATH] = L"";
  DWORD length = GetShortPathNameW(wideName.c_str(), shortName, MAX_PATH);
  std::wstring alias = length > 0 && length < MAX_PATH ? shortName : L"";
  alias = alias.substr(alias.rfind(L'\\') + 1);
  bool plain = !alias.empty();
  for (wchar_t c : alias)
    plain = plain && c > L' ' && c < 0x80 && c != L'?' && c != L'*';
  if (!plain) {
    DeleteFileW(wideName.c_str());
    GTEST_SKIP() << "this file system gives the name no short one in ASCII";
  }
  std::string shortText(alias.begin(), alias.end());
  write("FILES.BBS", shortText + " Beetle\r\n");
  RunSettings settings;
  settings.utf8Output = true;
  std::string written = convert(settings);
  DeleteFileW(wideName.c_str());
  EXPECT_EQ("\xEF\xBB\xBF\xD0\x96\xD1\x83\xD0\xBA.txt Beetle\r\n", written);
}

// Device names and names with a final dot describe nothing on Windows
// either, even where a file of the name without its dot is there.
TEST_F(Win32Conversion, NamesThatAreNoFilesAreNotDescribed) {
  write("README", "x");
  write("EDITOR.ZIP", "x");
  write("FILES.BBS",
        "README. Not this one\r\nNUL Nor the device\r\nnul.txt Nor this\r\n"
        "COM1.ZIP Nor this\r\nCLOCK$ Nor this\r\nEDITOR.ZIP An editor\r\n");
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "/k" : "no switch");
    RunSettings settings;
    settings.keepOldEntries = keep;
    EXPECT_EQ("EDITOR.ZIP An editor\r\n", convert(settings));
  }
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
