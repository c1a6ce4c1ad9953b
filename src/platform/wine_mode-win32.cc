// Wine shows a Windows program the access list of a Unix file as a picture
// of its mode: an entry for the owner with the owner's bits, one for
// Everyone with the others' bits, none for the group.  Written back, that
// list is read as a mode again, the owner's entry as the bits of both the
// owner and the group: a DESCRIPT.ION of mode 600 came out 770, one of 606
// came out 777.  Writing only the owner or the group changes no bit, which
// leaves the mode that the new file was created with (644 under the usual
// umask), wider than 600 too.  So under Wine the mode is copied the Unix
// way: Wine starts a Unix program for a Unix executable, and
// `chmod --reference` gives the new file the old one's mode.
//
// Wine gives no handle of such a process to wait on, nor a pipe that sees
// its end, so the shell that runs chmod says that it is done on its
// standard output, a file of this host's that it reads back.
#include "platform/wine_mode-win32.h"

#include <windows.h>

#include <string.h>

#include <string>

namespace {

// How long the helper may take: it usually ends within a few milliseconds.
const ULONGLONG kHelperWaitMs = 10000;
// The helper's last word: chmod has run (whether the file system keeps
// modes or not).
const char kEnded[] = "ended\n";

// The code page that the file calls take names in (the host makes them OEM).
UINT fileCodePage() {
  return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

std::wstring wide(const std::string& text) {
  int length = MultiByteToWideChar(fileCodePage(), 0, text.c_str(), -1, nullptr, 0);
  if (length <= 0)
    return L"";
  std::wstring result(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(fileCodePage(), 0, text.c_str(), -1, &result[0], length) <= 0)
    return L"";
  result.resize(static_cast<size_t>(length - 1));
  return result;
}

// The Windows path that Wine gives a Unix one ("/bin/sh"), or "".
// Without a drive for "/", that is a path of Wine's own ("\\?\unix\bin\sh"),
// which CreateProcess takes as well.
std::wstring windowsPathOf(const char* unixPath) {
  using DosFileName = WCHAR*(CDECL*)(const char*);
  auto convert = reinterpret_cast<DosFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
  WCHAR* path = convert ? convert(unixPath) : nullptr;
  if (!path)
    return L"";
  std::wstring result = path;
  HeapFree(GetProcessHeap(), 0, path);
  return result;
}

std::wstring fullPathOf(const std::wstring& path) {
  WCHAR full[MAX_PATH];
  DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::wstring(full, length) : std::wstring();
}

// A file for the helper's report in `folder` (the temporary folder, else
// the new file's, the one folder known to be there and writable: a
// prefix's temporary folder may be neither), under a name of this run's own, which is not that of the new
// file's (a watch on those sees only the new file's writes).  Its handle is inherited as the
// helper's output, and the file goes when it is closed (by Wine, if this
// process is killed): it is made with that flag, never without it.
HANDLE openReport(const std::wstring& folder) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  std::wstring stem = folder;
  if (!stem.empty() && stem.back() != L'\\')
    stem += L'\\';
  stem += L"~bbmode" + std::to_wstring(GetCurrentProcessId() % 100000) + L"-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = stem + std::to_wstring(attempt) + L".tmp";
    HANDLE report = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                                CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (report != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
      return report;
  }
  return INVALID_HANDLE_VALUE;
}

// True once the report ends with kEnded, within kHelperWaitMs.
bool helperEnded(HANDLE report) {
  const DWORD kEndedLength = sizeof kEnded - 1;
  ULONGLONG deadline = GetTickCount64() + kHelperWaitMs;
  for (;;) {
    char text[64];
    DWORD got = 0;
    OVERLAPPED from = {};  // offset 0, whatever the helper's writes moved
    if (ReadFile(report, text, sizeof text, &got, &from) && got >= kEndedLength &&
        memcmp(text + got - kEndedLength, kEnded, kEndedLength) == 0)
      return true;
    if (GetTickCount64() >= deadline)
      return false;
    Sleep(1);
  }
}

}  // namespace

bool runsUnderWine() {
  static const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

bool copyUnixMode(const std::string& directory, const std::string& from, const std::string& to) {
  std::wstring shell = windowsPathOf("/bin/sh");
  std::wstring where = fullPathOf(wide(directory));
  std::wstring source = wide(from);
  std::wstring target = wide(to);
  if (shell.empty() || where.empty() || source.empty() || target.empty())
    return false;
  // The names are the shell's $0 and $1, never part of its script; no
  // Windows name holds a double quote.
  std::wstring command =
      L"sh -c \"/bin/chmod --reference=\\\"$0\\\" -- \\\"$1\\\" 2>/dev/null; echo ended\" \"" + source +
      L"\" \"" + target + L"\"";
  // The report goes to the temporary folder where there is one: beside the
  // new file, on a disk mounted through FUSE (a FAT image through
  // fusefat), this process may read the report's old size long after the
  // helper wrote it, and would wait for it in vain.
  WCHAR temporary[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  HANDLE report = length > 0 && length <= MAX_PATH ? openReport(temporary) : INVALID_HANDLE_VALUE;
  if (report == INVALID_HANDLE_VALUE)
    report = openReport(where);
  if (report == INVALID_HANDLE_VALUE)
    return false;
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = INVALID_HANDLE_VALUE;
  start.hStdOutput = report;
  start.hStdError = report;
  PROCESS_INFORMATION process = {};
  // No CREATE_NO_WINDOW: with it Wine gives the Unix process none of the
  // handles above, and the report never comes.
  bool ended = CreateProcessW(shell.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                              where.c_str(), &start, &process) &&
               helperEnded(report);
  if (process.hProcess)
    CloseHandle(process.hProcess);
  if (process.hThread)
    CloseHandle(process.hThread);
  CloseHandle(report);
  return ended;
}
