#include "platform/unpackers-posix.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int kPathMost = 4096;
// What an unpacker may write: a description member is a few hundred
// bytes; an upload that unpacks into gigabytes fills no disk.
const rlim_t kUnpackedFileMost = 64u << 20;

// ---- Who may change a file --------------------------------------------------

// A file or folder of root's that no one else may write.
bool rootsAlone(const struct stat& st) {
  return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// True for root's run: the checks and the change of user apply.
bool runByRoot() {
  return geteuid() == 0;
}

// A folder of root's that others may write only to add their own files
// (the sticky bit of /tmp): they can't rename or remove root's entries.
bool stickyRootFolder(const struct stat& st) {
  return st.st_uid == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
}

// The real path of `path` and every folder above it are root's alone.
bool pathRootsAlone(const char* path, struct stat* file) {
  char real[PATH_MAX];
  if (!realpath(path, real))
    return false;
  struct stat st;
  if (lstat(real, &st) != 0 || !rootsAlone(st))
    return false;
  if (file)
    *file = st;
  for (char* slash = strrchr(real, '/'); slash; slash = strrchr(real, '/')) {
    *slash = '\0';
    if (lstat(real[0] ? real : "/", &st) != 0 || !(rootsAlone(st) || stickyRootFolder(st)))
      return false;
  }
  return true;
}

// ---- The programs found -----------------------------------------------------

const int kProgramsMost = 32;
struct FoundProgram {
  char word[160];       // as the Extract command names it
  char path[kPathMost];  // where it was found
};
FoundProgram g_programs[kProgramsMost];
int g_programCount = 0;

bool endsWithCaseBlind(const char* text, const char* end) {
  size_t length = strlen(text), endLength = strlen(end);
  return length >= endLength && strcasecmp(text + length - endLength, end) == 0;
}

bool isExecutableFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0 &&
         access(path, X_OK) == 0;
}

// The program on PATH: only folders named by a full path, so that a PATH
// holding "." or an empty entry never finds one in the current directory.
bool searchPath(const char* program, char* found) {
  const char* path = getenv("PATH");
  if (!path)
    path = "/usr/local/bin:/usr/bin:/bin";
  for (const char* at = path; *at;) {
    const char* end = strchr(at, ':');
    size_t length = end ? static_cast<size_t>(end - at) : strlen(at);
    if (length > 0 && at[0] == '/' && length + 1 + strlen(program) < kPathMost) {
      memcpy(found, at, length);
      found[length] = '/';
      strcpy(found + length + 1, program);
      if (isExecutableFile(found))
        return true;
    }
    at += length;
    if (*at == ':')
      ++at;
  }
  return false;
}

const char* foundPath(const char* word) {
  for (int i = 0; i < g_programCount; ++i)
    if (strcmp(g_programs[i].word, word) == 0)
      return g_programs[i].path;
  return nullptr;
}

// ---- The temporary folder ---------------------------------------------------

char g_folder[kPathMost];
volatile sig_atomic_t g_folderOpen = 0;
int g_folderFd = -1;
volatile pid_t g_child = 0;
char g_archive[kPathMost];  // the archive's full path, for %a
uid_t g_childUser = 0;      // root's run: whom the unpacker runs as
gid_t g_childGroup = 0;

struct LinuxDirent {
  unsigned long long inode;
  long long offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes everything in the folder open on `fd`, following no link: a
// link is removed, never what it leads to.  Raw system calls only, so
// that a signal handler may call it too.
void emptyFolder(int fd, int depth) {
  alignas(8) char entries[4096];
  // Each pass reads the folder again from its start, since removing
  // entries moves the rest; a few passes at most, should the archive's
  // owner go on adding files to it meanwhile (root's run).
  bool removed = true;
  for (int pass = 0; removed && pass < 8; ++pass) {
    removed = false;
    lseek(fd, 0, SEEK_SET);
    long got;
    while ((got = syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0) {
      for (long at = 0; at < got;) {
        LinuxDirent* entry = reinterpret_cast<LinuxDirent*>(entries + at);
        at += entry->length;
        if (isDotOrDotDot(entry->name))
          continue;
        if (unlinkat(fd, entry->name, 0) == 0) {
          removed = true;
          continue;
        }
        if (depth >= 32)
          continue;
        int sub = openat(fd, entry->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
          continue;
        fchmod(sub, 0700);  // an unpacker may leave a folder it can't be emptied of
        emptyFolder(sub, depth + 1);
        close(sub);
        if (unlinkat(fd, entry->name, AT_REMOVEDIR) == 0)
          removed = true;
      }
    }
  }
}

// The temporary folders' parent: $TMPDIR where it is a full path, else /tmp.
const char* temporaryRoot() {
  const char* root = getenv("TMPDIR");
  return root && root[0] == '/' && strlen(root) < 200 ? root : "/tmp";
}

// ---- The member left --------------------------------------------------------

// The member, regular and not a link, whose name matches `member`
// regardless of case, in the folder open on `fd` or one folder down:
// its first `size` bytes into `buffer`.  -1 where there is none.
int readMemberIn(int fd, const char* member, char* buffer, int size, int depth) {
  alignas(8) char entries[4096];
  lseek(fd, 0, SEEK_SET);
  long got;
  while ((got = syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0) {
    for (long at = 0; at < got;) {
      LinuxDirent* entry = reinterpret_cast<LinuxDirent*>(entries + at);
      at += entry->length;
      if (isDotOrDotDot(entry->name))
        continue;
      bool named = strcasecmp(entry->name, member) == 0;
      if (!named && depth > 0)
        continue;
      int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (named ? 0 : O_DIRECTORY);
      int opened = openat(fd, entry->name, flags);
      if (opened < 0)
        continue;
      int length = -1;
      struct stat st;
      if (!named) {
        length = readMemberIn(opened, member, buffer, size, depth + 1);
      } else if (fstat(opened, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                 (!runByRoot() || st.st_uid == g_childUser)) {
        // One link alone, and the unpacker's own: never a file of
        // another's linked into the folder.
        length = 0;
        ssize_t n;
        while (length < size && (n = read(opened, buffer + length, size - length)) > 0)
          length += static_cast<int>(n);
      }
      close(opened);
      if (length >= 0)
        return length;
    }
  }
  return -1;
}

// ---- The run ----------------------------------------------------------------

// Closes every descriptor from 3 on but `kept`.
void closeOthers(int kept) {
#if defined(SYS_close_range)
  unsigned below = static_cast<unsigned>(kept);
  if ((below == 3 || syscall(SYS_close_range, 3u, below - 1, 0u) == 0) &&
      syscall(SYS_close_range, below + 1, ~0u, 0u) == 0)
    return;
#endif
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != kept)
      close(fd);
}

// In the child, before exec: a session of its own, nothing to read, no
// output, the limits, another user for root's run, the folder.
[[noreturn]] void startChild(const char* path, char* const* argv, int seconds, int report) {
  setsid();
  for (int signal = 1; signal < NSIG; ++signal)
    ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int null = open("/dev/null", O_RDWR);
  if (null < 0 || fchdir(g_folderFd) != 0)
    _exit(127);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  closeOthers(report);
  struct rlimit cpu = {static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 1};
  struct rlimit file = {kUnpackedFileMost, kUnpackedFileMost};
  setrlimit(RLIMIT_CPU, &cpu);
  setrlimit(RLIMIT_FSIZE, &file);
  if (runByRoot() && (setgroups(0, nullptr) != 0 || setgid(g_childGroup) != 0 ||
                      setuid(g_childUser) != 0 || getuid() == 0)) {
    int error = EPERM;
    (void)!write(report, &error, sizeof error);
    _exit(127);
  }
  execv(path, argv);
  int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// True when the child ends within `seconds`.  It is not reaped: until
// then its process id, and its session's, can't be another's.
bool endsInTime(pid_t child, int seconds) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd >= 0) {
    struct pollfd ready = {pidfd, POLLIN, 0};
    int r;
    do
      r = poll(&ready, 1, seconds * 1000);
    while (r < 0 && errno == EINTR);
    close(pidfd);
    return r > 0;
  }
  // Kernels before 5.3: look now and then.
  for (long waited = 0; waited < seconds * 1000L; waited += 5) {
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child)
      return true;
    usleep(5000);
  }
  return false;
}


void killGroup(pid_t child) {
  kill(-child, SIGKILL);
  kill(child, SIGKILL);
}

}  // namespace

bool unpackerFileTrusted(int fd, const char* path) {
  if (!runByRoot())
    return true;
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && rootsAlone(opened) && pathRootsAlone(path, &named) &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

int findPosixUnpacker(const char* program) {
  if (endsWithCaseBlind(program, ".bat") || endsWithCaseBlind(program, ".cmd"))
    return kUnpackerRefused;
  char found[kPathMost];
  if (strchr(program, '/')) {
    // A path: a full one only, never one from the current directory.
    if (program[0] != '/' || strlen(program) >= kPathMost)
      return kUnpackerRefused;
    strcpy(found, program);
    if (!isExecutableFile(found))
      return kUnpackerMissing;
  } else if (!searchPath(program, found)) {
    return kUnpackerMissing;
  }
  if (runByRoot() && !pathRootsAlone(found, nullptr))
    return kUnpackerUntrusted;
  if (!foundPath(program) && g_programCount < kProgramsMost &&
      strlen(program) < sizeof g_programs[0].word) {
    strcpy(g_programs[g_programCount].word, program);
    strcpy(g_programs[g_programCount].path, found);
    ++g_programCount;
  }
  return foundPath(program) ? kUnpackerFound : kUnpackerRefused;
}

int openPosixUnpackFolder(const char* archive) {
  closePosixUnpackFolder();
  // %a is the archive's real full path: it never reads as an option, and
  // leads the unpacker (another user, for root's run) through no folder
  // of root's own, such as ~root/.wine's drive links.
  static_assert(kPathMost >= PATH_MAX, "room for a real path");
  if (!realpath(archive, g_archive))
    return -1;
  if (runByRoot()) {
    struct stat st;
    if (stat(g_archive, &st) != 0)
      return -1;
    g_childUser = st.st_uid;
    g_childGroup = st.st_gid;
    if (g_childUser == 0) {
      struct passwd* nobody = getpwnam("nobody");
      g_childUser = nobody ? nobody->pw_uid : 65534;
      g_childGroup = nobody ? nobody->pw_gid : 65534;
    }
  }
  strcpy(g_folder, temporaryRoot());
  strcat(g_folder, "/blurbit-unpack-XXXXXX");
  if (!mkdtemp(g_folder))
    return -1;
  g_folderFd = open(g_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  g_folderOpen = 1;
  if (g_folderFd < 0 || (runByRoot() && fchown(g_folderFd, g_childUser, g_childGroup) != 0)) {
    closePosixUnpackFolder();
    return -1;
  }
  return 0;
}

UnpackerRun runPosixUnpacker(const UnpackerCommand& command, const char* member, int seconds,
                             char* buffer, int size) {
  UnpackerRun run = {kUnpackNotStarted, 0, 0};
  const char* path = command.count > 0 ? foundPath(command.words[0]) : nullptr;
  if (!path || g_folderFd < 0)
    return run;
  char* argv[kUnpackerWordsMost + 1];
  for (int i = 0; i < command.count; ++i)
    argv[i] = const_cast<char*>(strcmp(command.words[i], "%a") == 0 ? g_archive
                                                                     : command.words[i]);
  argv[command.count] = nullptr;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return run;
  pid_t child = fork();
  if (child == 0)
    startChild(path, argv, seconds, report[1]);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return run;
  }
  g_child = child;
  int error = 0;
  ssize_t told;
  do
    told = read(report[0], &error, sizeof error);
  while (told < 0 && errno == EINTR);
  close(report[0]);
  bool inTime = endsInTime(child, seconds);
  // Whatever it left running in its session goes with it, before the
  // child is reaped and its session's id may be given to another.
  killGroup(child);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  g_child = 0;
  if (told > 0) {
    run.answer = kUnpackNotStarted;
  } else if (!inTime) {
    run.answer = kUnpackTimedOut;
  } else {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    int length = readMemberIn(g_folderFd, member, buffer, size, 0);
    run.answer = length >= 0 ? kUnpackTaken : kUnpackNothing;
    run.length = length >= 0 ? length : 0;
  }
  emptyFolder(g_folderFd, 0);
  return run;
}

void closePosixUnpackFolder() {
  if (!g_folderOpen)
    return;
  if (g_folderFd >= 0) {
    emptyFolder(g_folderFd, 0);
    close(g_folderFd);
    g_folderFd = -1;
  }
  rmdir(g_folder);
  g_folderOpen = 0;
}

void stopUnpackerOnSignal() {
  pid_t child = g_child;
  if (child > 0) {
    killGroup(child);
    waitpid(child, nullptr, 0);
  }
  if (g_folderOpen && g_folderFd >= 0) {
    emptyFolder(g_folderFd, 0);
    rmdir(g_folder);
  }
}
