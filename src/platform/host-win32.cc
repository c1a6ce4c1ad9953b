// The Windows host.  Windows keeps the MS-DOS view itself: drive letters,
// names that match regardless of case, and the hidden and read-only
// attributes are the system's own, so paths go to the ANSI calls as they are.
//
// What real Windows does that a Wine test run does not show, and how this
// file copes with it:
//  - CreateFile with CREATE_ALWAYS (and the C library's "w") fails with
//    access denied on an existing hidden file unless the hidden flag is
//    passed as well.  The DESCRIPT.ION of the last run is hidden, so the
//    second run over an area would fail.  A new DESCRIPT.ION is therefore
//    never opened over the old one: it is written to a new file beside it,
//    created with the old one's attributes, and put in its place when
//    complete (openReplacement, finishReplacement).
//  - The C library's standard output is in text mode and turns each LF into
//    CR LF, so the CR LF that the program writes would come out as CR CR LF.
//    Standard output is written with WriteFile on the handle from
//    GetStdHandle, past the C library, byte for byte.
//  - The C library of MinGW may expand wildcards in the arguments; "/?" is
//    one.  _dowildcard below turns that off, so the switches arrive as typed.
//  - The ANSI file calls read names in the ANSI code page (1252), but a
//    FILES.BBS or AREA.DAT written on MS-DOS names them in the OEM code page
//    (437, 850, 866...), the one the console shows.  SetFileApisToOEM makes
//    the same calls take and give OEM text, so "\x8ePFEL.ZIP" finds the file
//    that Explorer shows as an A with diaeresis.
//  - Ctrl-C and Ctrl-Break reach the program on a thread of the system's
//    own.  They end the run as on MS-DOS, with exit status 3: the handler
//    asks the program's own thread to stop, which it does at its next call
//    to this host, where no stream is half-updated.  It throws away the new
//    file being written, writes out what standard output still holds (a
//    redirected log keeps every line) and exits.  A thread stuck in one
//    call (a pipe nobody reads) is not waited for past a few seconds: the
//    handler then removes the temporary files itself and ends the process.
//    Closing the console, logging off and shutting down end the process
//    from the system's side; the handler removes the temporary files first.
//    They are opened so that another thread may delete them.
//  - Windows takes a name with a final dot or blank as the name without it
//    ("README." opens README), and a device's name (NUL, CON, COM1.ZIP) in
//    any directory as the device.  No such name is a file here.
//  - A replacement that fails must lose nothing: the old file stays until the
//    new one is whole, and a failed write, close or rename removes the new
//    file.  A read-only DESCRIPT.ION is refused before anything is created,
//    as the sysop's protection (the program reports "Error opening").  The
//    new file takes the old one's place by MoveFileEx, a rename in one step,
//    under the old one's spelling of the name.  Where it replaces an old
//    one, it is flushed to the disk first (FlushFileBuffers), so that a
//    crash just after the run can't leave an empty DESCRIPT.ION where the
//    old one held the only copy of typed descriptions.  A new file that
//    comes out as the old one (bytes, attributes, owner and access list) is
//    thrown away unflushed instead, and the old one stays with its time:
//    a nightly run over areas that changed little writes nothing back.
//  - The new file takes the old one's security descriptor before anything
//    is written to it (its sharing keeps other programs out meanwhile): its
//    owner, group and access list, so that a file that only some accounts
//    may read does not come out readable by everyone who may read the
//    directory.  The owner stays where Windows lets the run assign it (its
//    own account, a group it is in, or any account for a run that holds
//    the restore privilege, as administrators do); elsewhere the new file
//    belongs to the account that runs the program.  Under Wine that
//    descriptor is only a picture of the Unix mode, and writing it back
//    widens the mode (600 becomes 770): there the new file takes the old
//    one's Unix mode instead (wine_mode-win32.cc), and no descriptor is
//    written.  That takes a Unix program, and Wine keeps two descriptors
//    for each one it starts until the run ends, so it is started only for
//    a new file that will take the old one's place, once the comparison
//    says it differs.  Until then the new file is written only by its
//    owner (mode 200, the narrowest that Wine makes and still lets the run
//    delete it through its handle): nobody else reads it meanwhile.
//  - A walk down a tree must not enter a junction or a directory symbolic
//    link: it could leave the tree, or walk part of it twice.  Both are
//    reparse points, and the listing of subdirectories passes them over.
//    One put in a folder's place after the listing is not entered either:
//    each level is opened without following reparse points and held
//    without delete sharing while the walk is in it (holdDirectory).
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/archive_member.h"
#include "platform/archive_reader-libarchive.h"
#include "platform/host.h"
#include "platform/unpackers-win32.h"
#include "platform/platform.h"
#include "platform/wine_mode-win32.h"

// Read by the MinGW start-up code: 0 keeps the command line's words as they
// are, wildcards and all.
extern "C" {
int _dowildcard = 0;
}

namespace {

// One list, one DESCRIPT.ION and the area file at most are open at once.
const int kHandles = 16;

// The temporary files being written, for the console control handler.  A
// slot's path is complete before it is marked ready, and unmarked before it
// is reused, so the handler never removes a half-copied name.
const int kPendingSlots = 4;
struct PendingTemporary {
  volatile LONG ready;
  HANDLE handle;  // open as long as it is ready
  char path[MAX_PATH];
};
PendingTemporary g_pending[kPendingSlots];

// The exit status of a run stopped by Ctrl-C or Ctrl-Break, as on MS-DOS.
const int kBreakStatus = 3;
// How long the handler waits for the program's thread to stop by itself.
const DWORD kStopWaitMs = 3000;

// Set by the console control handler; read at each call to the host.
volatile LONG g_stopAsked = 0;

// Marks the file open as `h` at `path` to go when its last handle closes,
// or removes it by its name where the handle may not delete it.  Under
// Wine a new file that only its owner may write, and not read, can be
// removed by its handle alone when the run is not root's.
void discardTemporary(HANDLE h, const char* path) {
  FILE_DISPOSITION_INFO gone = {};
  gone.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone))
    DeleteFileA(path);
}

void removePending() {
  for (PendingTemporary& slot : g_pending)
    if (InterlockedCompareExchange(&slot.ready, 0, 0) != 0)
      discardTemporary(slot.handle, slot.path);
}

BOOL WINAPI stopOnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedExchange(&g_stopAsked, 1);
    // The program's thread ends the process at its next call to the host;
    // this thread goes with it.  An unpacker that it waits on is killed
    // now, not after the wait below: that thread then stops at once.
    killWin32Unpacker();
    Sleep(kStopWaitMs);
    removePending();
    stopWin32Unpacker();
    ExitProcess(kBreakStatus);
  }
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    removePending();
    stopWin32Unpacker();
  }
  return FALSE;  // the system's own handler ends the process
}

int notePending(HANDLE h, const std::string& path) {
  for (int i = 0; i < kPendingSlots; ++i) {
    PendingTemporary& slot = g_pending[i];
    if (slot.ready == 0 && path.size() < sizeof slot.path) {
      slot.handle = h;
      memcpy(slot.path, path.c_str(), path.size() + 1);
      InterlockedExchange(&slot.ready, 1);
      return i;
    }
  }
  return -1;
}

void forgetPending(int i) {
  if (i >= 0)
    InterlockedExchange(&g_pending[i].ready, 0);
}

struct OpenFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool replacement = false;
  bool replacesOld = false;  // an old file is there, to be kept until the end
  DWORD keptAttributes = 0;  // the old file's that the new one keeps
  bool modeToTake = false;   // under Wine: the old file's mode, once it is put in place
  std::string temporary;  // the new contents while written
  std::string final;      // the name they take when complete
  std::string fullFinal;  // the same, as GetFullPathName spells it
  int pending = -1;       // its slot among the pending temporaries, or -1
};

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Where the last name of a path starts: after its last separator, or after
// the drive of "C:name".
size_t leafStart(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !isSeparator(path[end - 1]) && !(end == 2 && path[1] == ':'))
    --end;
  return end;
}

// The directory part of a path, as a path that names it.
std::string directoryOf(const std::string& path) {
  size_t end = leafStart(path);
  if (end == 0)
    return ".";
  if (end == 2)
    return path.substr(0, 2) + ".";  // "C:name": the current directory of C:
  return path.substr(0, end);
}

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when the last name of `path` is one that Windows takes for another
// thing: a name with a final dot or blank, which it finds without them
// ("README." opens README; "." and ".." stay directories), or a device's
// name with or without an extension (NUL, CON, AUX, PRN, CLOCK$, COM1 to
// COM9, LPT1 to LPT9: "nul.txt" is the device in any directory).
bool namesAnotherThing(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (isSeparator(*p) || (p == path + 1 && *p == ':'))
      name = p + 1;
  size_t length = strlen(name);
  if (length == 0)
    return false;
  if (strspn(name, ".") == length)
    return length > 2;
  if (name[length - 1] == '.' || name[length - 1] == ' ')
    return true;
  size_t base = strcspn(name, ".");
  while (base > 0 && name[base - 1] == ' ')
    --base;
  char upper[7];
  if (base > 6)
    return false;
  for (size_t i = 0; i < base; ++i)
    upper[i] = upperCase(name[i]);
  upper[base] = '\0';
  for (const char* device : {"NUL", "CON", "AUX", "PRN", "CLOCK$"})
    if (strcmp(upper, device) == 0)
      return true;
  return base == 4 && (memcmp(upper, "COM", 3) == 0 || memcmp(upper, "LPT", 3) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// The security descriptor of the file at `path`, the parts that `what`
// names, or nothing.  In DWORDs: a descriptor is aligned.
std::vector<DWORD> securityOf(const char* path, SECURITY_INFORMATION what) {
  DWORD need = 0;
  GetFileSecurityA(path, what, nullptr, 0, &need);
  std::vector<DWORD> descriptor((need + sizeof(DWORD) - 1) / sizeof(DWORD));
  if (need == 0 ||
      !GetFileSecurityA(path, what, descriptor.data(), static_cast<DWORD>(descriptor.size() * sizeof(DWORD)),
                        &need))
    descriptor.clear();
  return descriptor;
}

// Turns the restore privilege, which lets a run give a file another
// account as its owner, on or off.  The state before, or -1 where the run
// does not hold it.
int setRestorePrivilege(int enabled) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return -1;
  TOKEN_PRIVILEGES wanted;
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
  TOKEN_PRIVILEGES before;
  DWORD size = sizeof before;
  int result = -1;
  if (LookupPrivilegeValueA(nullptr, SE_RESTORE_NAME, &wanted.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &wanted, sizeof before, &before, &size) &&
      GetLastError() == ERROR_SUCCESS)
    result = before.PrivilegeCount == 0 ? enabled : (before.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED) != 0;
  CloseHandle(token);
  return result;
}

// Gives the new file at `path` the security descriptor of the old file at
// `old` where it differs from the one the new file got from its directory:
// the owner, the group and the access list.  An owner or group that the run
// may not assign is tried again with the restore privilege, then left as
// it is.  False when the access list can't be given: the new file would
// let other accounts read what the old one kept from them.
bool takeSecurityOf(const char* old, const std::string& path) {
  const SECURITY_INFORMATION kWhole =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  std::vector<DWORD> wanted = securityOf(old, kWhole);
  if (wanted.empty())
    return true;  // no security on this file system, or none that we may read
  if (wanted == securityOf(path.c_str(), kWhole))
    return true;
  if (SetFileSecurityA(path.c_str(), kWhole, wanted.data()))
    return true;
  DWORD error = GetLastError();
  if (error == ERROR_INVALID_OWNER || error == ERROR_INVALID_PRIMARY_GROUP) {
    int before = setRestorePrivilege(1);
    if (before >= 0) {
      bool done = SetFileSecurityA(path.c_str(), kWhole, wanted.data()) != 0;
      if (before == 0)
        setRestorePrivilege(0);
      if (done)
        return true;
    }
  }
  std::vector<DWORD> list = securityOf(old, DACL_SECURITY_INFORMATION);
  return !list.empty() && SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, list.data());
}

// Under Wine, the old file's Unix mode on the new one that takes its
// place.  `final` names the old file as the disk spells it, `temporary`
// the new one beside it.
bool takeUnixModeOf(const std::string& final, const std::string& temporary) {
  return copyUnixMode(directoryOf(final), final.substr(leafStart(final)),
                      temporary.substr(leafStart(temporary)));
}

// A security descriptor that lets the run's own account write a new file
// and nothing more, which Wine makes mode 200: the contents of a new
// DESCRIPT.ION that is still to take the old one's mode are kept from
// everyone else meanwhile.  Built once.
SECURITY_DESCRIPTOR* ownerWritesOnly() {
  static std::vector<DWORD> user, list;
  static SECURITY_DESCRIPTOR descriptor;
  static bool built = false;
  if (built)
    return &descriptor;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return nullptr;
  DWORD need = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &need);
  user.assign((need + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  bool known = need > 0 && GetTokenInformation(token, TokenUser, user.data(),
                                               static_cast<DWORD>(user.size() * sizeof(DWORD)), &need);
  CloseHandle(token);
  if (!known)
    return nullptr;
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
  list.assign((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  ACL* acl = reinterpret_cast<ACL*>(list.data());
  built = InitializeAcl(acl, size, ACL_REVISION) &&
          AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_WRITE, sid) &&
          InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  return built ? &descriptor : nullptr;
}

// Reads `count` bytes of `h` into `buffer`; false when they are not all
// there.
bool readFully(HANDLE h, char* buffer, DWORD count) {
  while (count > 0) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, count, &got, nullptr) || got == 0)
      return false;
    buffer += got;
    count -= got;
  }
  return true;
}

// True when `a` and `b`, both at their start, hold `size` bytes alike.
bool sameBytes(HANDLE a, HANDLE b, unsigned long long size) {
  static char x[8192], y[8192];
  for (unsigned long long at = 0; at < size;) {
    DWORD piece = size - at < sizeof x ? static_cast<DWORD>(size - at) : sizeof x;
    if (!readFully(a, x, piece) || !readFully(b, y, piece) || memcmp(x, y, piece) != 0)
      return false;
    at += piece;
  }
  return true;
}

// The path that the open file or directory `h` lies at once every link on
// the way is followed, as the disk spells it, without "\\?\"; empty when
// the system can't tell.
std::string finalPathOf(HANDLE h) {
  char path[MAX_PATH + 8];
  DWORD length = GetFinalPathNameByHandleA(h, path, sizeof path, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= sizeof path)
    return std::string();
  return strncmp(path, "\\\\?\\", 4) == 0 ? std::string(path + 4) : std::string(path);
}

// True when `old`, opened by the path `final`, is the entry of that name
// in its directory, not a file that a link of that name leads to: Wine
// shows a Unix link to a file as the file itself, its attributes and file
// index too, and only the path that the system finds for it tells.
bool openedAsItself(HANDLE old, const std::string& final) {
  HANDLE folder = CreateFileA(directoryOf(final).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE)
    return false;
  std::string there = finalPathOf(folder);
  CloseHandle(folder);
  std::string found = finalPathOf(old);
  if (there.empty() || found.empty())
    return false;
  if (!isSeparator(there.back()))
    there += '\\';
  return lstrcmpiA(found.c_str(), (there + final.substr(leafStart(final))).c_str()) == 0;
}

// The attributes that the new file carries over or sets, and that a file
// left in place must show already.
const DWORD kComparedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// True when the security of the new file, open as `fresh` at `temporary`,
// is that of the old one at `final`.  Where the new file is still to take
// the old one's Unix mode (`modeToTake`, under Wine), its access list, a
// picture of that mode, will then be the old one's: only the owner and the
// group are compared, and through the handle, since the name of a file
// that only its owner may write can't be opened by a run that is not
// root's.
bool sameSecurity(HANDLE fresh, const std::string& temporary, const std::string& final,
                  bool modeToTake) {
  const SECURITY_INFORMATION kWhole =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (!modeToTake)
    return securityOf(final.c_str(), kWhole) == securityOf(temporary.c_str(), kWhole);
  const SECURITY_INFORMATION kOwners = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
  DWORD need = 0;
  GetKernelObjectSecurity(fresh, kOwners, nullptr, 0, &need);
  std::vector<DWORD> owners((need + sizeof(DWORD) - 1) / sizeof(DWORD));
  if (need == 0 ||
      !GetKernelObjectSecurity(fresh, kOwners, owners.data(),
                               static_cast<DWORD>(owners.size() * sizeof(DWORD)), &need))
    return false;
  return owners == securityOf(final.c_str(), kOwners);
}

// True when the new file, open as `fresh` at `temporary`, and the old one
// at `final`, a regular file and not the same one, hold the same bytes and
// show the same attributes, owner, group and access list: putting the new
// one in its place would change only its time and file index.  A link (a
// reparse point, or under Wine a Unix link, which openedAsItself tells) or
// a directory is never the same.
bool sameAsOldFile(HANDLE fresh, const std::string& temporary, const std::string& final,
                   bool modeToTake) {
  DWORD where = GetFileAttributesA(final.c_str());
  if (where == INVALID_FILE_ATTRIBUTES ||
      (where & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  HANDLE old = CreateFileA(final.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (old == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  LARGE_INTEGER start = {};
  bool same =
      GetFileType(old) == FILE_TYPE_DISK && GetFileInformationByHandle(fresh, &a) &&
      GetFileInformationByHandle(old, &b) &&
      !(b.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      (a.nFileIndexHigh != b.nFileIndexHigh || a.nFileIndexLow != b.nFileIndexLow ||
       a.dwVolumeSerialNumber != b.dwVolumeSerialNumber) &&
      (a.dwFileAttributes & kComparedAttributes) == (b.dwFileAttributes & kComparedAttributes) &&
      a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
      openedAsItself(old, final) &&
      sameSecurity(fresh, temporary, final, modeToTake) &&
      SetFilePointerEx(fresh, start, nullptr, FILE_BEGIN) &&
      sameBytes(fresh, old, (static_cast<unsigned long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow);
  CloseHandle(old);
  return same;
}

class Win32Host : public Host {
 public:
  Win32Host() {
    output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    console_ = output_ != nullptr && output_ != INVALID_HANDLE_VALUE &&
               GetFileType(output_) == FILE_TYPE_CHAR && GetConsoleMode(output_, &mode) != 0;
    // No "insert disk" or "drive not ready" box for a floppy or CD drive that
    // an area names: the call fails and the program says so.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The names in a FILES.BBS and in AREA.DAT were typed on MS-DOS, in the
    // OEM code page, and the console shows that code page: the ANSI file
    // calls take and give OEM text from here on.
    SetFileApisToOEM();
    SetConsoleCtrlHandler(stopOnConsoleEvent, TRUE);
  }

  int currentDirectory(char* buffer, int size) override {
    stopIfAsked();
    char text[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryA(sizeof text, text);
    if (length == 0 || length >= sizeof text)
      return 1;
    // A network path ("\\server\share") lies on no drive.
    if (length < 3 || text[1] != ':' || text[2] != '\\')
      return 1;
    char letter = text[0];
    if (letter >= 'a' && letter <= 'z')
      letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
      return 1;
    text[0] = letter;
    // "C:\" at the root, else no final backslash.
    while (length > 3 && text[length - 1] == '\\')
      text[--length] = '\0';
    if (static_cast<int>(length) >= size)
      return 1;
    memcpy(buffer, text, length + 1);
    return 0;
  }

  bool pathExists(const char* path) override {
    stopIfAsked();
    if (namesAnotherThing(path))
      return false;
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
      return true;
    // Wine gives no attributes for a Unix FIFO or device, but its directory
    // lists the name: it is there, though it is no file to read.  No
    // pattern is asked for: a name with "*" or "?" names no file.
    if (!strpbrk(path, "*?")) {
      WIN32_FIND_DATAA found;
      HANDLE search = FindFirstFileA(path, &found);
      if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return true;
      }
    }
    // On MS-DOS a new DESCRIPT.ION is there from its opening on, so a list
    // that names it finds it on the first run too; here only the temporary
    // file is there until the end.
    std::string full = fullPath(path);
    for (const OpenFile& f : files_)
      if (f.handle != INVALID_HANDLE_VALUE && f.replacement && !full.empty() &&
          lstrcmpiA(f.fullFinal.c_str(), full.c_str()) == 0)
        return true;
    return false;
  }

  bool isDirectory(const char* path) override {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  // The volume's serial number and the directory's file index: the same
  // directory however a path reaches it.
  bool directoryIdentity(const char* path, DirectoryIdentity* identity) override {
    if (!isDirectory(path))
      return false;
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return false;
    BY_HANDLE_FILE_INFORMATION information;
    bool known = GetFileInformationByHandle(h, &information) != 0;
    CloseHandle(h);
    if (!known)
      return false;
    identity->words[0] = information.dwVolumeSerialNumber;
    identity->words[1] = information.nFileIndexHigh;
    identity->words[2] = information.nFileIndexLow;
    identity->words[3] = 0;
    return true;
  }

  bool findName(const char* path, char* spelling, int size) override {
    // A directory search gives the name as the disk spells it; a name that
    // only a pending replacement has (see pathExists) keeps its spelling.
    stopIfAsked();
    if (namesAnotherThing(path))
      return false;
    WIN32_FIND_DATAA found;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
      search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
      return Host::findName(path, spelling, size);
    FindClose(search);
    size_t length = strlen(found.cFileName);
    if (length >= static_cast<size_t>(size))
      return false;
    memcpy(spelling, found.cFileName, length + 1);
    return true;
  }

  // The names of Windows's file systems are wide characters: the ANSI form
  // of one outside the ANSI code page is not its name.
  int nameForm() override { return kNamesWide; }

  bool findUtf8Name(const char* path, char* spelling, int size) override {
    stopIfAsked();
    if (namesAnotherThing(path))
      return false;
    wchar_t wide[MAX_PATH];
    WIN32_FIND_DATAW found;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES &&
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) > 0)
      search = FindFirstFileW(wide, &found);
    if (search == INVALID_HANDLE_VALUE)
      return Host::findName(path, spelling, size);
    FindClose(search);
    return WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, spelling, size, nullptr, nullptr) > 0;
  }

  int setHidden(const char* path) override {
    stopIfAsked();
    // Hidden alone: read-only, system and archive are cleared with it.
    return SetFileAttributesA(path, FILE_ATTRIBUTE_HIDDEN) ? 0 : 1;
  }

  int fileSize(const char* path, long long* size) override {
    stopIfAsked();
    // A directory search finds hidden and system files too.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
      return 1;
    FindClose(search);
    *size = (static_cast<long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    return 0;
  }

  int deleteFile(const char* path) override {
    stopIfAsked();
    return DeleteFileA(path) ? 0 : 1;
  }

  bool isReadOnly(const char* path) override {
    stopIfAsked();
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
  }

  int openForReading(const char* path) override {
    stopIfAsked();
    // A directory opens too (it takes FILE_FLAG_BACKUP_SEMANTICS), so that
    // the caller learns from handleIsFile that it holds no list or records,
    // as on the other hosts.
    DWORD attributes = GetFileAttributesA(path);
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      flags = FILE_FLAG_BACKUP_SEMANTICS;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return -1;
    int slot = freeSlot();
    if (slot < 0) {
      CloseHandle(h);
      return -1;
    }
    files_[slot].handle = h;
    files_[slot].replacement = false;
    return slot;
  }

  // Only a regular file on a disk is read: never a device's name, a
  // directory or a pipe.  libarchive reads a C library descriptor, which
  // takes the handle over and closes it.
  // The sysop's unpackers (unpackers-win32.h).
  int findUnpacker(const char* program) override { return findWin32Unpacker(program); }
  int openUnpackFolder(const char* archive) override {
    stopIfAsked();
    return openWin32UnpackFolder(archive);
  }
  UnpackerRun runUnpacker(const UnpackerCommand& command, const char* member, int seconds,
                          char* buffer, int size) override {
    stopIfAsked();
    UnpackerRun run = runWin32Unpacker(command, member, seconds, buffer, size);
    stopIfAsked();  // a Ctrl-C killed it: the run ends here
    return run;
  }
  void closeUnpackFolder() override { closeWin32UnpackFolder(); }

  int readArchiveDescription(const char* path, TextSpan* text, char* why) override {
    stopIfAsked();
    text->data = why;
    text->length = 0;
    why[0] = '\0';
    if (namesAnotherThing(path))
      return kArchiveNotArchive;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return kArchiveNotArchive;
    BY_HANDLE_FILE_INFORMATION info;
    unsigned char head[kArchiveHeadSize];
    DWORD length = 0;
    LARGE_INTEGER start = {};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !ReadFile(h, head, sizeof head, &length, nullptr) ||
        !SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) {
      CloseHandle(h);
      return kArchiveNotArchive;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      return kArchiveNotArchive;
    }
    int answer = readArchiveOnDescriptor(fd, head, static_cast<int>(length), text, why);
    _close(fd);
    return answer;
  }

  int openReplacement(const char* path) override {
    stopIfAsked();
    std::string final = path;
    if (final.empty() || isSeparator(final.back()) || final.back() == ':')
      return -1;
    DWORD old = GetFileAttributesA(path);
    bool hadOld = old != INVALID_FILE_ATTRIBUTES;
    if (hadOld) {
      if (old & FILE_ATTRIBUTE_DIRECTORY)
        return -1;
      // Read-only stays read-only: the sysop protected this file.
      if (old & FILE_ATTRIBUTE_READONLY)
        return -1;
      // The new file takes the old one's name as it is spelt on disk
      // (DESCRIPT.ION stays upper case); a rename to "descript.ion" would
      // change it.
      WIN32_FIND_DATAA found;
      HANDLE search = FindFirstFileA(path, &found);
      if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        final = final.substr(0, leafStart(final)) + found.cFileName;
      }
    }
    std::string directory = directoryOf(final);
    DWORD where = GetFileAttributesA(directory.c_str());
    if (where == INVALID_FILE_ATTRIBUTES || !(where & FILE_ATTRIBUTE_DIRECTORY))
      return -1;
    int slot = freeSlot();
    if (slot < 0)
      return -1;

    // The new file carries the old one's attributes (hidden, system,
    // archive) from the start: it never needs to be opened over a hidden
    // file, which CREATE_ALWAYS refuses on Windows.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (hadOld) {
      attributes = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
      if (attributes == 0)
        attributes = FILE_ATTRIBUTE_NORMAL;
    }
    // Under Wine the old file's mode is taken only by a new file that will
    // be put in its place: until then only the run may write the new one,
    // and the run opens it to delete it through its handle and to read its
    // owner (ownerWritesOnly, sameSecurity).
    bool modeToTake = hadOld && runsUnderWine();
    SECURITY_ATTRIBUTES narrow = {sizeof narrow, modeToTake ? ownerWritesOnly() : nullptr, FALSE};
    if (modeToTake && !narrow.lpSecurityDescriptor)
      return -1;
    DWORD access = GENERIC_READ | GENERIC_WRITE | (modeToTake ? DELETE | READ_CONTROL : 0);
    std::string stem = directory;
    if (!isSeparator(stem.back()) && stem.back() != ':')
      stem += '\\';
    stem += "~blurbit";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temporary = stem + std::to_string(GetCurrentProcessId() % 100000) + "-" +
                              std::to_string(attempt) + ".tmp";
      // CREATE_NEW: never an existing file, so never one that is hidden.
      // FILE_SHARE_DELETE lets the console control handler remove it; no
      // other program may open it to read while it is written.
      // Read as well as written: finishReplacement compares it with the
      // old file.
      HANDLE h = CreateFileA(temporary.c_str(), access, FILE_SHARE_DELETE,
                             modeToTake ? &narrow : nullptr, CREATE_NEW, attributes, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
          continue;
        return -1;
      }
      if (hadOld && !modeToTake && !takeSecurityOf(path, temporary)) {
        CloseHandle(h);
        DeleteFileA(temporary.c_str());
        return -1;
      }
      OpenFile& f = files_[slot];
      f.handle = h;
      f.replacement = true;
      f.replacesOld = hadOld;
      f.keptAttributes = hadOld ? old & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE) : 0;
      f.modeToTake = modeToTake;
      f.temporary = temporary;
      f.final = final;
      f.fullFinal = fullPath(final.c_str());
      f.pending = notePending(h, temporary);
      return slot;
    }
    return -1;
  }

  int finishReplacement(int handle, bool keep) override {
    stopIfAsked();
    OpenFile* f = fileAt(handle);
    if (!f || !f->replacement)
      return kReplaceNotWritten;
    // A new file that comes out as the old one, attributes and security
    // and all, is not put in its place: the old one stays as it was, its
    // time and file index too, and nothing is flushed.  Compared before the
    // flush, which would cost more than the comparison.
    if (keep && f->replacesOld && sameAsOldFile(f->handle, f->temporary, f->final, f->modeToTake)) {
      discardTemporary(f->handle, f->temporary.c_str());
      CloseHandle(f->handle);
      forgetPending(f->pending);
      release(handle);
      return kReplaceDone;
    }
    // Under Wine the new file takes the old one's mode now that it will
    // take its place; where that fails, the old file stays.
    if (keep && f->modeToTake && !takeUnixModeOf(f->final, f->temporary)) {
      discardTemporary(f->handle, f->temporary.c_str());
      CloseHandle(f->handle);
      forgetPending(f->pending);
      release(handle);
      return kReplaceNotWritten;
    }
    // Where it replaces an old file, the new one is on the disk before it
    // takes the old one's place: a crash can then leave the old file or the
    // new one, never an empty one.  A failed flush is a failed write.
    bool written = !keep || !f->replacesOld || FlushFileBuffers(f->handle) != 0;
    // One thrown away goes through its handle: under Wine it may still be
    // a file that only its owner may write, whose name can't be opened.
    if (!keep)
      discardTemporary(f->handle, f->temporary.c_str());
    // Closed next: a file that is open cannot be renamed.  A failed close
    // may mean the new contents never reached the disk: then the old file
    // stays, and the caller hears of it.
    bool closed = CloseHandle(f->handle) != 0;
    written = written && closed;
    bool placed = false;
    if (keep && written) {
      // MoveFileEx renames in one step: the old file is whole until the new
      // one takes its name, and a failure leaves it as it was.  ReplaceFile
      // is not used: where DESCRIPT.ION is a symbolic link (Wine's view of
      // a Unix one), it can remove the link's target; a rename replaces the
      // link itself and never touches the target.
      placed = MoveFileExA(f->temporary.c_str(), f->final.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    }
    if (!placed)
      DeleteFileA(f->temporary.c_str());
    forgetPending(f->pending);
    release(handle);
    if (!keep || placed)
      return kReplaceDone;
    // Written whole, but the old file is open elsewhere without leave to
    // delete it, or its name can't be taken.
    return written ? kReplaceNotPlaced : kReplaceNotWritten;
  }

  // Hidden, with the old file's system and archive attributes; through the
  // handle, before the new file has the name that anyone could open.  A
  // first DESCRIPT.ION is hidden alone.
  int hideReplacement(int handle) override {
    stopIfAsked();
    OpenFile* f = fileAt(handle);
    if (!f || !f->replacement)
      return kHideFailed;
    FILE_BASIC_INFO information;
    memset(&information, 0, sizeof information);  // times of 0 stay as they are
    information.FileAttributes = FILE_ATTRIBUTE_HIDDEN | f->keptAttributes;
    return SetFileInformationByHandle(f->handle, FileBasicInfo, &information, sizeof information) ? kHidden
                                                                                                  : kHideFailed;
  }

  long readHandle(int handle, void* buffer, long count) override {
    stopIfAsked();
    OpenFile* f = fileAt(handle);
    if (!f || count < 0)
      return -1;
    DWORD got = 0;
    if (!ReadFile(f->handle, buffer, static_cast<DWORD>(count), &got, nullptr))
      return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // a pipe's end
    return static_cast<long>(got);
  }

  long writeHandle(int handle, const void* buffer, long count) override {
    stopIfAsked();
    OpenFile* f = fileAt(handle);
    return f ? writeAll(f->handle, buffer, count) : -1;
  }

  int seekHandle(int handle, unsigned long long offset) override {
    stopIfAsked();
    OpenFile* f = fileAt(handle);
    if (!f)
      return 1;
    // An offset past what the system's signed 64 bits hold is refused,
    // never cut.
    if (offset > 0x7FFFFFFFFFFFFFFFull)
      return 1;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(f->handle, to, nullptr, FILE_BEGIN) ? 0 : 1;
  }

  int handleAtEnd(int handle) override {
    stopIfAsked();
    OpenFile* f = fileAt(handle);
    if (!f)
      return -1;
    if (GetFileType(f->handle) != FILE_TYPE_DISK)
      return 0;
    DWORD high = 0;
    DWORD low = GetFileSize(f->handle, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
      return -1;
    long long size = (static_cast<long long>(high) << 32) | low;
    LONG atHigh = 0;
    SetLastError(NO_ERROR);
    DWORD atLow = SetFilePointer(f->handle, 0, &atHigh, FILE_CURRENT);
    if (atLow == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
      return -1;
    long long at = (static_cast<long long>(atHigh) << 32) | atLow;
    return at >= size ? 1 : 0;
  }

  bool handleIsFile(int handle) override {
    stopIfAsked();
    OpenFile* f = fileAt(handle);
    if (!f || GetFileType(f->handle) != FILE_TYPE_DISK)
      return false;
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(f->handle, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  int closeHandle(int handle) override {
    stopIfAsked();
    OpenFile* f = fileAt(handle);
    if (!f)
      return 1;
    if (f->replacement)
      return finishReplacement(handle, false);
    bool closed = CloseHandle(f->handle) != 0;
    release(handle);
    return closed ? 0 : 1;
  }

  long writeStandardOutput(const void* buffer, long count) override {
    // WriteFile on the handle itself: no C library text mode to double the
    // CR of each CR LF.
    if (output_ == nullptr || output_ == INVALID_HANDLE_VALUE)
      return -1;
    if (!console_)
      return writeAll(output_, buffer, count);
    // Older consoles refuse one large write (it must fit a 64 KiB buffer
    // shared with the rest of the call): give them pieces.
    const char* p = static_cast<const char*>(buffer);
    for (long done = 0; done < count;) {
      long piece = count - done < 8192 ? count - done : 8192;
      if (writeAll(output_, p + done, piece) != piece)
        return -1;
      done += piece;
    }
    return count;
  }

  bool standardOutputIsConsole() override {
    return console_;
  }

  bool consoleLineEndIsCrLf() override {
    return true;
  }

  void exitProcess(int status) override {
    exit(status);
  }

  // Each level of a walk is opened as itself, never through a junction or
  // a directory link that took its place since its parent was listed, and
  // held without delete sharing while the walk is in it: no program can
  // rename, remove or swap it meanwhile, so that the run's paths lead into
  // the directory that was entered until it is let go.  The top is the
  // run's own current directory, reached as the user reached it.
  int holdDirectory(int parent, const char*, const char* path) override {
    stopIfAsked();
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (parent == kNotHeld ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileA(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return kNotHeld;
    BY_HANDLE_FILE_INFORMATION information;
    bool directory = GetFileInformationByHandle(h, &information) != 0 &&
                     (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     (parent == kNotHeld ||
                      !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT));
    // Wine opens what a Unix link leads to even when asked not to, and its
    // handle shows no reparse point, though the path's attributes do: they
    // are asked too, once the handle is open, of the name without a final
    // backslash (with one, they are those of where the link leads).
    std::string name = path;
    while (name.size() > 3 && isSeparator(name.back()))
      name.pop_back();
    DWORD now = GetFileAttributesA(name.c_str());
    if (!directory || (parent != kNotHeld && (now == INVALID_FILE_ATTRIBUTES ||
                                             (now & FILE_ATTRIBUTE_REPARSE_POINT)))) {
      CloseHandle(h);
      return kNotHeld;
    }
    for (size_t i = 0; i < held_.size(); ++i) {
      if (held_[i] == INVALID_HANDLE_VALUE) {
        held_[i] = h;
        return static_cast<int>(i);
      }
    }
    held_.push_back(h);
    return static_cast<int>(held_.size() - 1);
  }

  void releaseDirectory(int held) override {
    if (held < 0 || static_cast<size_t>(held) >= held_.size() || held_[held] == INVALID_HANDLE_VALUE)
      return;
    CloseHandle(held_[held]);
    held_[held] = INVALID_HANDLE_VALUE;
  }

  // Each directory is read once, when its listing opens: the names of its
  // subdirectories, in byte order, stay until the listing closes.
  int openListing(const char* directory, DirectoryListing* listing) override {
    std::string pattern = std::string(directory) + "*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
      // An empty root has not even "." to find.
      if (GetLastError() != ERROR_FILE_NOT_FOUND)
        return kListingUnreadable;
    } else {
      do {
        const char* name = found.cFileName;
        bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !dots)
          names.push_back(name);
      } while (FindNextFileA(search, &found));
      bool complete = GetLastError() == ERROR_NO_MORE_FILES;
      FindClose(search);
      if (!complete)
        return kListingUnreadable;
    }
    std::sort(names.begin(), names.end());
    listings_.push_back(std::move(names));
    Position& at = *positionOf(listing);
    at.level = listings_.size() - 1;
    at.next = 0;
    return kListingOpen;
  }

  int nextListed(const char*, DirectoryListing* listing, char* name) override {
    Position& at = *positionOf(listing);
    if (at.level >= listings_.size())
      return kListingDone;
    const std::vector<std::string>& names = listings_[at.level];
    while (at.next < names.size()) {
      const std::string& next = names[at.next++];
      if (next.size() < static_cast<size_t>(kListedNameSize)) {
        memcpy(name, next.c_str(), next.size() + 1);
        return kListedDirectory;
      }
    }
    return kListingDone;
  }

  void closeListing(DirectoryListing* listing) override {
    Position& at = *positionOf(listing);
    // Listings close in the reverse order of their opening.
    if (at.level < listings_.size())
      listings_.resize(at.level);
  }

  // The files of one directory, read whole when the listing opens: files
  // and links to them, never a directory, nor the run's own "~blurbit"
  // temporary files.
  int openFileListing(const char* directory, DirectoryListing* listing) override {
    listedFiles_.clear();
    Position& at = *positionOf(listing);
    at.level = 0;
    at.next = 0;
    std::string pattern = std::string(directory) + "*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
      return GetLastError() == ERROR_FILE_NOT_FOUND ? kListingOpen : kListingUnreadable;
    do {
      const char* name = found.cFileName;
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          _strnicmp(name, "~blurbit", 8) != 0)
        listedFiles_.push_back(name);
    } while (FindNextFileA(search, &found));
    bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    if (!complete)
      listedFiles_.clear();
    return complete ? kListingOpen : kListingUnreadable;
  }

  int nextListedFile(DirectoryListing* listing, char* name) override {
    Position& at = *positionOf(listing);
    while (at.next < listedFiles_.size()) {
      const std::string& next = listedFiles_[at.next++];
      if (next.size() < static_cast<size_t>(kListedNameSize)) {
        memcpy(name, next.c_str(), next.size() + 1);
        return kListedFile;
      }
    }
    return kListingDone;
  }

  void closeFileListing(DirectoryListing*) override { listedFiles_.clear(); }

  int changedAfter(const char* path, const char* other) override {
    WIN32_FILE_ATTRIBUTE_DATA a, b;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &a) ||
        !GetFileAttributesExA(other, GetFileExInfoStandard, &b))
      return -1;
    return CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) > 0 ? 1 : 0;
  }

  void areaFinished() override {
    stopIfAsked();
  }

 private:
  struct Position {
    size_t level;  // in listings_
    size_t next;
  };

  static Position* positionOf(DirectoryListing* listing) {
    static_assert(sizeof(Position) <= sizeof listing->state, "a listing's state is too small");
    return reinterpret_cast<Position*>(listing->state);
  }

  // After Ctrl-C or Ctrl-Break, ends the run here, on the program's own
  // thread, between two steps of its work: the new files being written go,
  // the old ones stay, and what standard output holds is written out.
  // Never called from writeStandardOutput, which the flush itself calls.
  void stopIfAsked() {
    if (InterlockedCompareExchange(&g_stopAsked, 0, 0) == 0 || stopping_)
      return;
    stopping_ = true;
    for (int i = 0; i < kHandles; ++i) {
      OpenFile& f = files_[i];
      if (f.handle == INVALID_HANDLE_VALUE || !f.replacement)
        continue;
      discardTemporary(f.handle, f.temporary.c_str());
      CloseHandle(f.handle);
      forgetPending(f.pending);
      release(i);
    }
    closeWin32UnpackFolder();
    flushText(standardOutput());
    exitProcess(kBreakStatus);
  }

  static long writeAll(HANDLE h, const void* buffer, long count) {
    const char* p = static_cast<const char*>(buffer);
    long left = count;
    while (left > 0) {
      DWORD wrote = 0;
      if (!WriteFile(h, p, static_cast<DWORD>(left), &wrote, nullptr) || wrote == 0)
        return -1;
      p += wrote;
      left -= static_cast<long>(wrote);
    }
    return count;
  }

  static std::string fullPath(const char* path) {
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : std::string();
  }

  int freeSlot() const {
    for (int i = 0; i < kHandles; ++i)
      if (files_[i].handle == INVALID_HANDLE_VALUE)
        return i;
    return -1;
  }

  OpenFile* fileAt(int handle) {
    if (handle < 0 || handle >= kHandles || files_[handle].handle == INVALID_HANDLE_VALUE)
      return nullptr;
    return &files_[handle];
  }

  void release(int handle) {
    files_[handle] = OpenFile();
  }

  HANDLE output_;
  bool console_;
  bool stopping_ = false;
  OpenFile files_[kHandles];
  std::vector<std::vector<std::string>> listings_;
  std::vector<HANDLE> held_;  // the directories a walk holds; INVALID_HANDLE_VALUE for a free one
  std::vector<std::string> listedFiles_;  // of the file listing open
};

}  // namespace

Host* systemHost() {
  static Win32Host host;
  return &host;
}
