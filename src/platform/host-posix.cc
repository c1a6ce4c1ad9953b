// The Linux host: the Wine view of drives and names (dos_view-posix.h),
// hidden as the user.DOSATTRIB extended attribute that Wine and Samba use,
// and read-only as a file with no write permission bit.  Only the C library
// is used, so that the program needs no C++ runtime.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos_view-posix.h"
#include "platform/host.h"

namespace {

const char kDosAttributes[] = "user.DOSATTRIB";
// What Wine writes for FILE_ATTRIBUTE_HIDDEN alone.
const char kHiddenValue[] = "0x2";

struct Replacement {
  int handle;                       // -1 for a free slot
  char temporary[kHostPathSize];    // host path of the new contents while written
  char directory[kHostPathSize];    // where both live
  char leaf[kHostNameSize];         // the name the new file takes
  bool existed;                     // something of that name was there before
  int pending;                      // its slot among the pending temporaries, or -1
};
// One DESCRIPT.ION is written at a time; the text streams allow three.
const int kReplacements = 4;

// The temporary files being written, for the signal handler: a run stopped
// by Ctrl-C, a closed terminal or a shutdown takes them along.  A slot's
// path is complete before it is marked ready, and unmarked before it is
// reused, so the handler never removes a half-copied name.
const int kPendingSlots = 4;
struct PendingTemporary {
  volatile sig_atomic_t ready;
  char path[kHostPathSize];
};
PendingTemporary g_pending[kPendingSlots];

extern "C" void removePendingAndStop(int signal) {
  for (PendingTemporary& slot : g_pending)
    if (slot.ready)
      unlink(slot.path);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Keeps the compiler from moving stores across it: the handler sees a slot
// either complete or not ready.
void signalFence() {
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

int notePending(const char* path) {
  for (int i = 0; i < kPendingSlots; ++i) {
    PendingTemporary& slot = g_pending[i];
    if (!slot.ready && strlen(path) < sizeof slot.path) {
      strcpy(slot.path, path);
      signalFence();
      slot.ready = 1;
      return i;
    }
  }
  return -1;
}

void forgetPending(int i) {
  if (i >= 0)
    g_pending[i].ready = 0;
  signalFence();
}

// Catches `signal` unless it is ignored (as nohup leaves SIGHUP).
void removePendingOn(int signal) {
  struct sigaction now;
  if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
    return;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = removePendingAndStop;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

class PosixHost : public Host {
 public:
  // Set up once, at the first call for the machine's own host.
  void start() {
    for (Replacement& r : replacements_)
      r.handle = -1;
    // A file size limit (ulimit -f) must show as a failed write that the
    // program reports, not kill it half-way.
    signal(SIGXFSZ, SIG_IGN);
    // Nor may standard output without a reader (a pager that quit) kill it
    // while a DESCRIPT.ION is open: the console's writes fail, and the run
    // finishes its areas.
    signal(SIGPIPE, SIG_IGN);
    const int stops[] = {SIGINT, SIGHUP, SIGTERM};
    for (int stop : stops)
      removePendingOn(stop);
    mode_t mask = umask(0);
    umask(mask);
    newFileMode_ = 0666 & ~mask;
    console_ = isatty(1) != 0;
  }

  void areaFinished() override { forgetAreaIndexes(); }

  int currentDirectory(char* buffer, int size) override {
    return dosCurrentDirectory(buffer, size);
  }

  bool pathExists(const char* path) override {
    return dosPathExists(path);
  }

  bool isDirectory(const char* path) override {
    struct stat st;
    ResolvedPath where = resolveDosPath(path);
    return where.found && stat(where.full(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  // The device and the inode: the same directory however a path reaches it.
  bool directoryIdentity(const char* path, DirectoryIdentity* identity) override {
    struct stat st;
    ResolvedPath where = resolveDosPath(path);
    if (!where.found || stat(where.full(), &st) != 0 || !S_ISDIR(st.st_mode))
      return false;
    unsigned long long device = st.st_dev;
    unsigned long long node = st.st_ino;
    identity->words[0] = static_cast<uint32_t>(device);
    identity->words[1] = static_cast<uint32_t>(device >> 32);
    identity->words[2] = static_cast<uint32_t>(node);
    identity->words[3] = static_cast<uint32_t>(node >> 32);
    return true;
  }

  bool findName(const char* path, char* spelling, int size) override {
    char leaf[kHostNameSize];
    if (!dosPathSpelling(path, leaf))
      return false;
    size_t length = strlen(leaf);
    if (length >= static_cast<size_t>(size))
      return false;
    memcpy(spelling, leaf, length + 1);
    return true;
  }

  int setHidden(const char* path) override {
    ResolvedPath where = resolveDosPath(path);
    if (!where.found)
      return 1;
    const char* full = where.full();
    struct stat st;
    if (stat(full, &st) != 0)
      return 1;
    if (setxattr(full, kDosAttributes, kHiddenValue, 3, 0) != 0)
      return 1;
    // Hidden alone means not read-only either.
    if ((st.st_mode & S_IWUSR) == 0 && chmod(full, (st.st_mode & 07777) | S_IWUSR) != 0)
      return 1;
    return 0;
  }

  int fileSize(const char* path, long long* size) override {
    ResolvedPath where = resolveDosPath(path);
    struct stat st;
    if (!where.found || stat(where.full(), &st) != 0)
      return 1;
    *size = st.st_size;
    return 0;
  }

  int deleteFile(const char* path) override {
    ResolvedPath where = resolveDosPath(path);
    if (!where.found || unlink(where.full()) != 0)
      return 1;
    noteEntryRemoved(where.directory, where.leaf);
    return 0;
  }

  bool isReadOnly(const char* path) override {
    ResolvedPath where = resolveDosPath(path);
    struct stat st;
    // As openReplacement judges it: a regular file with no write bit.
    return where.found && lstat(where.full(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & 0222) == 0;
  }

  int openForReading(const char* path) override {
    ResolvedPath where = resolveDosPath(path);
    if (!where.found)
      return -1;
    int fd;
    do
      fd = open(where.full(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
      return -1;
    // Non-blocking only for the open itself, so that a FIFO cannot hang it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }

  int openReplacement(const char* path) override {
    ResolvedPath where = resolveDosPath(path);
    if (!where.valid || where.leaf[0] == '\0')
      return -1;
    Replacement* slot = replacementOf(-1);
    if (!slot)
      return -1;
    struct stat dir;
    if (stat(where.directory, &dir) != 0 || !S_ISDIR(dir.st_mode))
      return -1;
    const char* final = where.full();
    struct stat old;
    bool hadOld = where.found && lstat(final, &old) == 0;
    if (hadOld) {
      if (S_ISDIR(old.st_mode))
        return -1;
      // Read-only is no write bit at all, whoever runs the program: the
      // sysop's protection holds for root too.
      if (S_ISREG(old.st_mode) && (old.st_mode & 0222) == 0)
        return -1;
    }

    char pattern[kHostPathSize];
    if (!joinHostPath(pattern, where.directory, ".blurbit-XXXXXX"))
      return -1;
    int fd = mkostemp(pattern, O_CLOEXEC);
    if (fd < 0)
      return -1;
    if (hadOld && S_ISREG(old.st_mode)) {
      // The new file takes the old one's owner, group and permissions, and
      // stays hidden if it was.  Owner first: a chown clears set-id bits.
      if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not ours to give away; the file stays the runner's.
      }
      fchmod(fd, old.st_mode & 07777);
      char value[64];
      ssize_t n = lgetxattr(final, kDosAttributes, value, sizeof value);
      if (n > 0)
        fsetxattr(fd, kDosAttributes, value, static_cast<size_t>(n), 0);
    } else {
      fchmod(fd, newFileMode_);
    }
    Replacement& r = *slot;
    r.handle = fd;
    strcpy(r.temporary, pattern);
    strcpy(r.directory, where.directory);
    strcpy(r.leaf, where.leaf);
    r.existed = where.found;
    r.pending = notePending(pattern);
    // On MS-DOS the file exists from its opening on, so a list that names
    // it finds it; so it must here, though only the temporary file is there.
    if (!r.existed)
      noteEntryAdded(r.directory, r.leaf);
    return fd;
  }

  int finishReplacement(int handle, bool keep) override {
    Replacement* slot = handle < 0 ? nullptr : replacementOf(handle);
    if (!slot)
      return 1;
    Replacement& r = *slot;
    r.handle = -1;  // free again, though its text is still read below
    // A failed close may mean the new contents never reached the disk: then
    // the old file stays, and the caller hears of it.
    bool closed = close(handle) == 0;
    if (keep && closed) {
      char final[kHostPathSize];
      // rename() puts the complete file in place in one step.  A symbolic
      // link of that name is replaced itself; its target is never written.
      if (joinHostPath(final, r.directory, r.leaf) && rename(r.temporary, final) == 0) {
        forgetPending(r.pending);
        noteEntryAdded(r.directory, r.leaf);
        return 0;
      }
    }
    unlink(r.temporary);
    forgetPending(r.pending);
    if (!r.existed)
      noteEntryRemoved(r.directory, r.leaf);
    return keep ? 1 : 0;
  }

  long readHandle(int handle, void* buffer, long count) override {
    ssize_t got;
    do
      got = read(handle, buffer, static_cast<size_t>(count));
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<long>(got);
  }

  long writeHandle(int handle, const void* buffer, long count) override {
    return writeAll(handle, buffer, count);
  }

  int seekHandle(int handle, unsigned long long offset) override {
    // An offset that off_t can't hold is refused, never cut.
    const unsigned long long kLargest = (1ULL << (sizeof(off_t) * 8 - 1)) - 1;
    if (offset > kLargest)
      return 1;
    return lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? 1 : 0;
  }

  int handleAtEnd(int handle) override {
    struct stat st;
    if (fstat(handle, &st) != 0)
      return -1;
    if (!S_ISREG(st.st_mode))
      return 0;
    off_t at = lseek(handle, 0, SEEK_CUR);
    if (at < 0)
      return -1;
    return at >= st.st_size ? 1 : 0;
  }

  bool handleIsFile(int handle) override {
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
  }

  int closeHandle(int handle) override {
    return close(handle) == 0 ? 0 : 1;
  }

  long writeStandardOutput(const void* buffer, long count) override {
    return writeAll(1, buffer, count);
  }

  bool standardOutputIsConsole() override {
    return console_;
  }

  // grep, less and the shell show a CR as "^M" or as junk: LF alone.
  bool consoleLineEndIsCrLf() override {
    return false;
  }

  void exitProcess(int status) override {
    exit(status);
  }

 private:
  // The replacement written through `handle`; -1 finds a free slot.
  Replacement* replacementOf(int handle) {
    for (Replacement& r : replacements_)
      if (r.handle == handle)
        return &r;
    return nullptr;
  }

  static long writeAll(int fd, const void* buffer, long count) {
    const char* p = static_cast<const char*>(buffer);
    long left = count;
    while (left > 0) {
      ssize_t wrote = write(fd, p, static_cast<size_t>(left));
      if (wrote < 0 && errno == EINTR)
        continue;
      if (wrote <= 0)
        return -1;
      p += wrote;
      left -= wrote;
    }
    return count;
  }

  mode_t newFileMode_;
  bool console_;
  Replacement replacements_[kReplacements];
};

// A plain global, not a local static: its set-up needs no guard from a
// C++ runtime.
PosixHost g_host;
bool g_hostStarted = false;

}  // namespace

Host* systemHost() {
  if (!g_hostStarted) {
    g_hostStarted = true;
    g_host.start();
  }
  return &g_host;
}
