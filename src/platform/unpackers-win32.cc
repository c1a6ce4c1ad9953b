#include "platform/unpackers-win32.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

const int kProgramsMost = 32;
struct FoundProgram {
  std::string word;  // as the Extract command names it
  std::string path;  // where it was found
};
FoundProgram g_programs[kProgramsMost];
int g_programCount = 0;

bool endsWithCaseBlind(const std::string& text, const char* end) {
  size_t length = strlen(end);
  return text.size() >= length && _stricmp(text.c_str() + text.size() - length, end) == 0;
}

// Only .COM and .EXE programs: a batch file's shell would expand % and
// split at ^ and &, which names of files may hold.
bool isProgramName(const std::string& name) {
  return endsWithCaseBlind(name, ".exe") || endsWithCaseBlind(name, ".com");
}

bool isFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A full path: a drive's root ("C:\") or a share ("\\server\").
bool isFullPath(const std::string& path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
         (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && path[0] == path[1]);
}

// `candidate` as it stands when it names a program, else with .COM, then
// .EXE, where it has no extension of its own.
bool programAt(const std::string& candidate, std::string* found) {
  if (isProgramName(candidate)) {
    *found = candidate;
    return isFile(candidate);
  }
  if (candidate.find('.', candidate.find_last_of("\\/") + 1) != std::string::npos)
    return false;
  for (const char* extension : {".COM", ".EXE"})
    if (isFile(candidate + extension)) {
      *found = candidate + extension;
      return true;
    }
  return false;
}

// The program on PATH: only folders named by a full path, never the
// current directory, which CreateProcess and the shell would search first.
bool searchPath(const std::string& program, std::string* found) {
  char path[32768];
  DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
  if (length == 0 || length >= sizeof path)
    return false;
  for (const char* at = path; *at;) {
    const char* end = strchr(at, ';');
    std::string folder(at, end ? static_cast<size_t>(end - at) : strlen(at));
    if (folder.size() > 1 && folder.front() == '"' && folder.back() == '"')
      folder = folder.substr(1, folder.size() - 2);
    if (isFullPath(folder)) {
      if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
      if (programAt(folder + program, found))
        return true;
    }
    at += end ? end - at + 1 : strlen(at);
  }
  return false;
}

const std::string* foundPath(const char* word) {
  for (int i = 0; i < g_programCount; ++i)
    if (g_programs[i].word == word)
      return &g_programs[i].path;
  return nullptr;
}

// ---- The temporary folder ---------------------------------------------------

std::string g_folder;
std::string g_archive;  // the archive's full path, for %a
HANDLE g_job = nullptr;
// Set, from the console's control handler, once a Ctrl-C has killed the
// job: no unpacker runs after it, and what one left is not taken.
volatile LONG g_stopped = 0;

bool stopped() {
  return InterlockedCompareExchange(&g_stopped, 0, 0) != 0;
}

// Removes everything in `folder`, following no link: a junction or a
// link is removed itself, never what it leads to.
void emptyFolder(const std::string& folder, int depth) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..")
      continue;
    std::string path = folder + "\\" + name;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      DeleteFileA(path.c_str());
      continue;
    }
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && depth < 32)
      emptyFolder(path, depth + 1);
    RemoveDirectoryA(path.c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// The folders' parent: %TEMP%, else the system's own.
std::string temporaryRoot() {
  char root[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("TEMP", root, sizeof root);
  if (length == 0 || length >= sizeof root)
    length = GetTempPathA(sizeof root, root);
  std::string text(root, length < sizeof root ? length : 0);
  while (!text.empty() && (text.back() == '\\' || text.back() == '/'))
    text.pop_back();
  return text;
}

// ---- The member left --------------------------------------------------------

// The member in `folder` or one folder down, a plain file and no link:
// its first `size` bytes into `buffer`.  -1 where there is none.
int readMemberIn(const std::string& folder, const char* member, char* buffer, int size,
                 int depth) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return -1;
  int length = -1;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    std::string path = folder + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (depth == 0)
        length = readMemberIn(path, member, buffer, size, 1);
      continue;
    }
    if (_stricmp(name.c_str(), member) != 0)
      continue;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      continue;
    if (GetFileType(file) == FILE_TYPE_DISK) {
      length = 0;
      DWORD got;
      while (length < size && ReadFile(file, buffer + length, size - length, &got, nullptr) &&
             got > 0)
        length += static_cast<int>(got);
    }
    CloseHandle(file);
  } while (length < 0 && FindNextFileA(search, &found));
  FindClose(search);
  return length;
}

// ---- The run ----------------------------------------------------------------

// One word of the command line, quoted as the C runtime reads it back: a
// blank, a quote or a backslash before one stays in the word.
void appendQuoted(std::string* line, const char* word) {
  if (!line->empty())
    *line += ' ';
  *line += '"';
  int backslashes = 0;
  for (const char* p = word;; ++p) {
    if (*p == '\\') {
      ++backslashes;
      continue;
    }
    if (*p == '\0' || *p == '"')
      line->append(2 * static_cast<size_t>(backslashes) + (*p == '"' ? 1 : 0), '\\');
    else
      line->append(static_cast<size_t>(backslashes), '\\');
    backslashes = 0;
    if (*p == '\0')
      break;
    *line += *p;
  }
  *line += '"';
}

HANDLE nullDevice() {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherited, OPEN_EXISTING, 0, nullptr);
}

// A job whose processes all end when it is closed or killed: an unpacker
// and whatever it starts.
HANDLE newJob() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (!job)
    return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  memset(&limits, 0, sizeof limits);
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

}  // namespace

int findWin32Unpacker(const char* program) {
  std::string word = program;
  if (endsWithCaseBlind(word, ".bat") || endsWithCaseBlind(word, ".cmd"))
    return kUnpackerRefused;
  std::string found;
  if (word.find_first_of("\\/:") != std::string::npos) {
    // A path: a full one only, never one from the current directory.
    if (!isFullPath(word))
      return kUnpackerRefused;
    if (!programAt(word, &found))
      return isFile(word) ? kUnpackerRefused : kUnpackerMissing;
  } else if (!searchPath(word, &found)) {
    return kUnpackerMissing;
  }
  if (!foundPath(program) && g_programCount < kProgramsMost) {
    g_programs[g_programCount].word = word;
    g_programs[g_programCount].path = found;
    ++g_programCount;
  }
  return foundPath(program) ? kUnpackerFound : kUnpackerRefused;
}

int openWin32UnpackFolder(const char* archive) {
  closeWin32UnpackFolder();
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(archive, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full)
    return -1;
  g_archive = full;
  std::string root = temporaryRoot();
  if (root.empty())
    return -1;
  for (unsigned n = 0; n < 1000; ++n) {
    char name[64];
    snprintf(name, sizeof name, "\\blurbit-unpack-%lu-%u", GetCurrentProcessId(), n);
    if (CreateDirectoryA((root + name).c_str(), nullptr)) {
      g_folder = root + name;
      return 0;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return -1;
  }
  return -1;
}

UnpackerRun runWin32Unpacker(const UnpackerCommand& command, const char* member, int seconds,
                             char* buffer, int size) {
  UnpackerRun run = {kUnpackNotStarted, 0, 0};
  const std::string* path = command.count > 0 ? foundPath(command.words[0]) : nullptr;
  if (!path || g_folder.empty())
    return run;
  // A stopped run answers as for an unpacker past its time: no further
  // name is tried.
  run.answer = kUnpackTimedOut;
  if (stopped())
    return run;
  run.answer = kUnpackNotStarted;
  std::string line;
  for (int i = 0; i < command.count; ++i)
    appendQuoted(&line, strcmp(command.words[i], "%a") == 0 ? g_archive.c_str() : command.words[i]);
  if (line.size() >= 32767) {
    run.answer = kUnpackTooLong;
    return run;
  }
  HANDLE null = nullDevice();
  g_job = newJob();
  STARTUPINFOA start;
  memset(&start, 0, sizeof start);
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = start.hStdOutput = start.hStdError = null;
  PROCESS_INFORMATION process;
  std::string writable = line;
  // No console at all, not a hidden one: an unpacker that asks for a
  // password on the console (as Windows archivers do, past their input)
  // finds none and fails at once, instead of waiting out its minute.
  BOOL started = null != INVALID_HANDLE_VALUE && g_job &&
                 CreateProcessA(path->c_str(), &writable[0], nullptr, nullptr, TRUE,
                                CREATE_SUSPENDED | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                                nullptr, g_folder.c_str(), &start, &process);
  if (null != INVALID_HANDLE_VALUE)
    CloseHandle(null);
  if (!started) {
    if (g_job)
      CloseHandle(g_job);
    g_job = nullptr;
    return run;
  }
  AssignProcessToJobObject(g_job, process.hProcess);
  // A Ctrl-C that came before the child was in the job killed nothing.
  if (stopped())
    TerminateJobObject(g_job, 1);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  bool inTime = WaitForSingleObject(process.hProcess, static_cast<DWORD>(seconds) * 1000) ==
                WAIT_OBJECT_0;
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  // Whatever it started goes with it.
  TerminateJobObject(g_job, 1);
  WaitForSingleObject(process.hProcess, 5000);
  CloseHandle(process.hProcess);
  CloseHandle(g_job);
  g_job = nullptr;
  if (!inTime || stopped()) {
    run.answer = kUnpackTimedOut;
  } else {
    run.status = static_cast<int>(status);
    int length = readMemberIn(g_folder, member, buffer, size, 0);
    run.answer = length >= 0 ? kUnpackTaken : kUnpackNothing;
    run.length = length >= 0 ? length : 0;
  }
  emptyFolder(g_folder, 0);
  return run;
}

void closeWin32UnpackFolder() {
  if (g_folder.empty())
    return;
  emptyFolder(g_folder, 0);
  RemoveDirectoryA(g_folder.c_str());
  g_folder.clear();
}

void killWin32Unpacker() {
  InterlockedExchange(&g_stopped, 1);
  HANDLE job = g_job;
  if (job)
    TerminateJobObject(job, 1);
}

void stopWin32Unpacker() {
  HANDLE job = g_job;
  if (job)
    TerminateJobObject(job, 1);
  if (!g_folder.empty()) {
    Sleep(100);  // the killed processes let go of their files
    emptyFolder(g_folder, 0);
    RemoveDirectoryA(g_folder.c_str());
  }
}
