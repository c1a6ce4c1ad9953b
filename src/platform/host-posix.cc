// The Linux host: the Wine view of drives and names (dos_view-posix.h),
// hidden as the user.DOSATTRIB extended attribute that Wine and Samba use,
// and read-only as a file with no write permission bit, or with the
// read-only bit in user.DOSATTRIB where Samba keeps it.  Only the C library
// is used, so that the program needs no C++ runtime.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include "platform/archive_member.h"
#include "platform/archive_reader-libarchive.h"
#include "platform/dos_view-posix.h"
#include "platform/file_listing-posix.h"
#include "platform/host.h"
#include "platform/unpackers-posix.h"

namespace {

const char kDosAttributes[] = "user.DOSATTRIB";
const char kAccessAcl[] = "system.posix_acl_access";
// The DOS attribute bits.
const int kDosReadOnly = 0x1;
const int kDosHidden = 0x2;
const int kDosNormal = 0x80;  // stands only alone

// The DOS attributes that user.DOSATTRIB holds, as Wine and Samba write
// them ("0x22"; Samba may add a zero byte and more after the text), or 0.
int parseDosAttributes(const char* value, ssize_t length) {
  if (length < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X'))
    return 0;
  int bits = 0;
  for (ssize_t i = 2; i < length && i < 10; ++i) {
    char c = value[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0)
      break;
    bits = bits * 16 + digit;
  }
  return bits;
}

int dosAttributesAt(const char* path) {
  char value[256];
  ssize_t n = lgetxattr(path, kDosAttributes, value, sizeof value);
  return n > 0 ? parseDosAttributes(value, n) : 0;
}

// The text of `bits` as Wine writes it, into `value` (room for 16).
int formatDosAttributes(int bits, char* value) {
  static const char kDigits[] = "0123456789abcdef";
  char digits[8];
  int count = 0;
  do {
    digits[count++] = kDigits[bits & 0xf];
    bits >>= 4;
  } while (bits != 0 && count < 8);
  value[0] = '0';
  value[1] = 'x';
  for (int i = 0; i < count; ++i)
    value[2 + i] = digits[count - 1 - i];
  return 2 + count;
}

// True for a regular file that is read-only to a DOS program: no write
// permission bit at all, whoever runs the program (the sysop's protection
// holds for root too), or the read-only bit that Samba keeps in
// user.DOSATTRIB without clearing the write bits.
bool isReadOnlyFile(const char* path, const struct stat& st) {
  return S_ISREG(st.st_mode) &&
         ((st.st_mode & 0222) == 0 || (dosAttributesAt(path) & kDosReadOnly) != 0);
}

// A file read through a symbolic link: the new DESCRIPT.ION may show its
// contents to no one who could not read the file itself.
struct LinkedRead {
  uid_t owner;
  gid_t group;
  mode_t mode;
};
const int kLinkedReads = 4;

// The last name of a DOS path as it is spelt there.
const char* lastDosName(const char* path) {
  const char* name = path;
  for (const char* at = path; *at; ++at)
    if (*at == '\\' || *at == '/' || *at == ':')
      name = at + 1;
  return name;
}

struct Replacement {
  int handle;                       // -1 for a free slot
  int directory;                    // a handle of the directory where both live
  char temporary[kHostNameSize];    // the new contents' name while written
  char hostDirectory[kHostPathSize];  // that directory's host path, for its index
  char leaf[kHostNameSize];         // the name the new file takes
  char other[kHostNameSize];        // the old file's spelling, where it is another
  bool existed;                     // something of that name was there before
  int pending;                      // its slot among the pending temporaries, or -1
  int dosAttributes;                // the old file's DOS attributes, to keep
  // Where the old file is a regular file, what is written is first only
  // compared with it: the temporary file is made at the first byte that
  // differs, so that an unchanged DESCRIPT.ION costs a read and no write.
  bool comparing;                   // no temporary file yet
  int old;                          // the old file, open for the comparison, or -1
  long long agreed;                 // bytes written so far, all the old file's own
  bool hideAsked;                   // hideReplacement came while comparing
  bool failed;                      // the temporary file could not be made
  bool differs;                     // the comparison found other bytes
  // An old file's replacement is flushed before its rename; the disk
  // starts on each piece of it as soon as it is written, so that the
  // flush waits only for the last ones.
  long long written;                // bytes in the temporary file so far
  long long writeBackFrom;          // where the disk has yet to be started
  bool seenOld;                     // `seen` holds the old file as first found
  struct stat seen;
  char oldName[kHostNameSize];      // the old file's name in the directory
};
// The pieces in which the disk is started on a replacement's new file.
const size_t kWriteBackPiece = 2 << 20;
// One DESCRIPT.ION is written at a time; the text streams allow three.
const int kReplacements = 4;

// A run of many areas that replaces many old files flushes their new ones
// together: each waits, written whole and unflushed, until one syncfs puts
// them all on the disk (one journal commit, not one per file), and only
// then takes its old one's place.  At most this many wait, and at most
// this many bytes: what a kill -9 can leave behind, and what the page
// cache holds unflushed for the run.  As many as a run has areas: a
// nightly run over an area file whose lists all changed flushes once
// (four flushes of 64 cost some 10% more than one, measured).
const int kBatchMost = 256;
const long long kBatchBytesMost = 64LL << 20;

// The temporary files being written, for the signal handler: a run stopped
// by Ctrl-C, a closed terminal or a shutdown takes them along.  Each is
// removed from the directory its replacement holds open, never by a path
// that a folder swapped since could lead elsewhere.  A slot's name is
// complete before it is marked ready, and unmarked before it is reused (or
// its directory's handle closed), so the handler never removes a
// half-copied name.
const int kPendingSlots = kReplacements + kBatchMost;
struct PendingTemporary {
  volatile sig_atomic_t ready;
  int directory;
  char name[kHostNameSize];
};
PendingTemporary g_pending[kPendingSlots];

extern "C" void removePendingAndStop(int signal) {
  stopUnpackerOnSignal();
  for (PendingTemporary& slot : g_pending)
    if (slot.ready)
      unlinkat(slot.directory, slot.name, 0);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Every signal whose default ends the program and that can be caught:
// Ctrl-C, a closed terminal, kill, Ctrl-\, a shutdown, timers and limits.
// SIGXFSZ is ignored instead (start()), so that a file size limit shows as
// a failed write; SIGPIPE too, for a console without a reader.
const int kStops[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                      SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
#if defined(SIGPWR)
                      SIGPWR,
#endif
};

// Keeps the compiler from moving stores across it: the handler sees a slot
// either complete or not ready.
void signalFence() {
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

int notePending(int directory, const char* name) {
  for (int i = 0; i < kPendingSlots; ++i) {
    PendingTemporary& slot = g_pending[i];
    if (!slot.ready && strlen(name) < sizeof slot.name) {
      slot.directory = directory;
      strcpy(slot.name, name);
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

// Catches `signal` where it would end the program: not where it is
// ignored (as nohup leaves SIGHUP), nor where a handler is in place (a
// fuzzer's SIGALRM, a profiler's SIGPROF).
void removePendingOn(int signal) {
  struct sigaction now;
  if (sigaction(signal, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) ||
      now.sa_handler != SIG_DFL)
    return;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = removePendingAndStop;
  // One handler at a time: a second signal waits until the first has
  // removed the files and ended the program.
  sigemptyset(&action.sa_mask);
  for (int stop : kStops)
    sigaddset(&action.sa_mask, stop);
  sigaction(signal, &action, nullptr);
}

// Reads `count` bytes of `fd` from `offset` on; false when they are not
// all there.
bool readFullyAt(int fd, char* buffer, size_t count, off_t offset) {
  while (count > 0) {
    ssize_t got = pread(fd, buffer, count, offset);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    buffer += got;
    count -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

// The DOS attributes that the open file `fd` holds in user.DOSATTRIB, or 0.
int dosAttributesOf(int fd) {
  char value[256];
  ssize_t n = fgetxattr(fd, kDosAttributes, value, sizeof value);
  return n > 0 ? parseDosAttributes(value, n) : 0;
}

// True when the regular file `final` holds the bytes of the new file
// `fresh` and shows what the new one would: its owner, group, permissions
// and DOS attributes.  The rest of the new file's attributes (its access
// list, the user attributes) came from the old one, which has them.
// Putting the new file in its place would change nothing but the inode:
// the old one can stay, untouched and with no flush, so that a run over a
// tree that changed little writes nothing back.
bool sameAsOld(int fresh, int directory, const char* final) {
  struct stat a, b;
  if (fstat(fresh, &a) != 0)
    return false;
  int old = openat(directory, final, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (old < 0)
    return false;
  bool same = fstat(old, &b) == 0 && S_ISREG(b.st_mode) &&
              (a.st_dev != b.st_dev || a.st_ino != b.st_ino) && a.st_size == b.st_size && a.st_mode == b.st_mode && a.st_uid == b.st_uid &&
              a.st_gid == b.st_gid && dosAttributesOf(fresh) == dosAttributesOf(old);
  char x[8192], y[8192];
  for (off_t at = 0; same && at < a.st_size;) {
    off_t left = a.st_size - at;
    size_t piece = left < static_cast<off_t>(sizeof x) ? static_cast<size_t>(left) : sizeof x;
    same = readFullyAt(fresh, x, piece, at) && readFullyAt(old, y, piece, at) &&
           memcmp(x, y, piece) == 0;
    at += static_cast<off_t>(piece);
  }
  close(old);
  return same;
}

// Makes a new, empty file of a name of its own (".blurbit-" and six
// letters or digits) in the open directory `directory`, its name into
// `name` (room for kHostNameSize), readable and writable by its owner
// alone.  A handle, or -1.
int createTemporaryAt(int directory, char* name) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned g_made = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
      // No entropy yet (early at boot): the name need only be new, which
      // O_EXCL checks.
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                          (static_cast<unsigned long>(getpid()) << 12) ^ (++g_made * 2654435761u);
      for (unsigned char& c : random) {
        c = static_cast<unsigned char>(mix);
        mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        mix ^= mix >> 29;
      }
    }
    strcpy(name, ".blurbit-");
    for (size_t i = 0; i < sizeof random; ++i)
      name[9 + i] = kLetters[random[i] % (sizeof kLetters - 1)];
    name[9 + sizeof random] = '\0';
    int fd;
    do
      fd = openat(directory, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

// The attributes of an entry are read and written by path (there is no
// call for them relative to a directory's handle).  The kernel's own link
// to an open directory, /proc/self/fd/N, leads to the directory that
// handle holds, whatever its path leads to now: "/proc/self/fd/N/name"
// for `name` in the open directory `directory`, into `out` (room for
// kHostPathSize).  Without /proc, the host path `fallback` stands in.
const char* attributePath(int directory, const char* name, const char* fallback, char* out) {
  static int g_proc = -1;  // whether /proc/self/fd is there, once asked
  if (g_proc < 0)
    g_proc = access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
  if (!g_proc || directory == AT_FDCWD)
    return fallback;
  int length = snprintf(out, kHostPathSize, "/proc/self/fd/%d/%s", directory, name);
  return length > 0 && length < kHostPathSize ? out : fallback;
}

// A directory that a walk holds open: its handle, and the host path that
// the walk's DOS paths lead to for it, by which the calls on paths in it
// are known.
struct HeldDirectory {
  int fd;  // -1 for a free slot
  char path[kHostPathSize];
};
// A walk is at most some 40 levels deep: a DOS path holds no more.
const int kHeldDirectories = 40;

// Where the calls that take a directory's handle find a name: in a held
// directory, its handle and the name on disk; elsewhere the working
// directory's stand-in, AT_FDCWD, and the full host path.
struct Place {
  int directory;
  const char* name;
  const char* full;  // the host path, for what only a path reaches
  bool held;
};

// True when the listing of the open directory `directory` holds both `a`
// and `b` as entries of their own.  A disk that takes names regardless of
// case (FAT, CIFS, an ext4 casefold folder) lists one entry for the two
// spellings, though each name may reach it, and FUSE may give each name an
// inode of its own.  Read through a handle of its own, opened from
// `directory`, so that no other reader's place in the listing moves.
bool listsBoth(int directory, const char* a, const char* b) {
  int copy;
  do
    copy = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (copy < 0 && errno == EINTR);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0)
      close(copy);
    return false;
  }
  bool sawA = false, sawB = false;
  while (struct dirent* entry = readdir(dir)) {
    sawA = sawA || strcmp(entry->d_name, a) == 0;
    sawB = sawB || strcmp(entry->d_name, b) == 0;
  }
  closedir(dir);
  return sawA && sawB;
}

// Where `where` found the last name of `path` spelt as the path spells it:
// another entry whose name differs from it in case alone, such as the old
// DESCRIPT.ION that a stopped run left beside its new descript.ion.  Its
// name into `other` (room for kHostNameSize) and its state into `st`; a
// directory of that name is none.  It is looked at through `directory`,
// the handle of the directory that holds `where`, or by its path when
// that is AT_FDCWD.
bool otherSpellingOf(const char* path, const ResolvedPath& where, int directory, char* other,
                     struct stat* st) {
  if (!where.found || strcmp(lastDosName(path), where.leaf) != 0 || !dosOtherSpelling(path, other))
    return false;
  char full[kHostPathSize];
  const char* name = other;
  if (directory == AT_FDCWD) {
    if (!joinHostPath(full, where.directory, other))
      return false;
    name = full;
  }
  return fstatat(directory, name, st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st->st_mode);
}

// isReadOnlyFile for `name`, in the directory whose host path is
// `hostDirectory`, open as `directory` (or AT_FDCWD): its DOS attributes
// read through that handle where there is one.
bool isReadOnlyIn(int directory, const char* hostDirectory, const char* name,
                  const struct stat& st) {
  char full[kHostPathSize];
  char attributes[kHostPathSize];
  if (!joinHostPath(full, hostDirectory, name))
    full[0] = '\0';
  return isReadOnlyFile(attributePath(directory, name, full, attributes), st);
}

class PosixHost : public Host {
 public:
  // Set up once, at the first call for the machine's own host.
  void start() {
    for (Replacement& r : replacements_)
      r.handle = -1;
    forgetReads();
    for (HeldDirectory& h : held_)
      h.fd = -1;
    // A file size limit (ulimit -f) must show as a failed write that the
    // program reports, not kill it half-way.
    signal(SIGXFSZ, SIG_IGN);
    // Nor may standard output without a reader (a pager that quit) kill it
    // while a DESCRIPT.ION is open: the console's writes fail, and the run
    // finishes its areas.
    signal(SIGPIPE, SIG_IGN);
    for (int stop : kStops)
      removePendingOn(stop);
    mode_t mask = umask(0);
    umask(mask);
    newFileMode_ = 0666 & ~mask;
    console_ = isatty(1) != 0;
    // Each waiting file holds two handles (itself and its directory): a
    // low limit on open files (ulimit -n) makes the batch smaller, never
    // a later area's files impossible to open.
    struct rlimit files;
    long room = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                    ? (static_cast<long>(files.rlim_cur) - 64) / 2
                    : kBatchMost;
    batchMost_ = room < 0 ? 0 : room < kBatchMost ? static_cast<int>(room) : kBatchMost;
  }

  void areaFinished() override {
    forgetAreaIndexes();
    linkedReads_ = 0;
    forgetReads();
  }

  // Each level of a walk is entered from its parent's handle, never
  // through a link, and its names are read through its own handle: a
  // folder swapped for a link between the listing and the entering is not
  // entered, and one swapped afterwards changes nothing of what the run
  // does in the directory it holds.
  int holdDirectory(int parent, const char* name, const char* path) override {
    int slot = 0;
    while (slot < kHeldDirectories && held_[slot].fd >= 0)
      ++slot;
    ResolvedPath where = resolveDosPath(path);
    if (slot == kHeldDirectories || !where.valid || !where.found)
      return kNotHeld;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    char expected[kHostPathSize];
    int fd;
    if (parent == kNotHeld) {
      // The top of the walk: the run's own current directory.
      do
        fd = open(where.full(), flags);
      while (fd < 0 && errno == EINTR);
    } else {
      // The path must be the one that the parent's listing named, or the
      // run's calls on it would not come here.
      if (parent < 0 || parent >= kHeldDirectories || held_[parent].fd < 0 || strchr(name, '/') ||
          !joinHostPath(expected, held_[parent].path, name) || strcmp(expected, where.full()) != 0)
        return kNotHeld;
      do
        fd = openat(held_[parent].fd, name, flags | O_NOFOLLOW);
      while (fd < 0 && errno == EINTR);
    }
    if (fd < 0)
      return kNotHeld;
    if (!dosReadHeldDirectory(fd, where.full())) {
      close(fd);
      return kNotHeld;
    }
    held_[slot].fd = fd;
    strcpy(held_[slot].path, where.full());
    return slot;
  }

  void releaseDirectory(int held) override {
    if (held < 0 || held >= kHeldDirectories || held_[held].fd < 0)
      return;
    close(held_[held].fd);
    held_[held].fd = -1;
  }

  int openListing(const char* directory, DirectoryListing* listing) override {
    return dosOpenListing(directory, listingOf(listing)) ? kListingOpen : kListingUnreadable;
  }

  int nextListed(const char*, DirectoryListing* listing, char* name) override {
    int listed = dosNextListed(listingOf(listing), name, kListedNameSize);
    return listed == kDosListedName        ? kListedDirectory
           : listed == kDosListedNoDosName ? kListedNoDosName
                                           : kListingDone;
  }

  void closeListing(DirectoryListing* listing) override { dosCloseListing(listingOf(listing)); }

  int openFileListing(const char* directory, DirectoryListing* listing) override {
    return posixOpenFileListing(directory, listing);
  }
  int nextListedFile(DirectoryListing* listing, char* name) override {
    return posixNextListedFile(listing, name);
  }
  void closeFileListing(DirectoryListing* listing) override { posixCloseFileListing(listing); }
  void startListedNames() override { posixStartListedNames(); }
  int markListedName(const char* path) override { return posixMarkListed(path) ? 1 : 0; }
  int changedAfter(const char* path, const char* other) override {
    return posixChangedAfter(path, other);
  }

  int currentDirectory(char* buffer, int size) override {
    return dosCurrentDirectory(buffer, size);
  }

  bool pathExists(const char* path) override {
    return dosPathExists(path);
  }

  bool isDirectory(const char* path) override {
    struct stat st;
    ResolvedPath where = resolveDosPath(path);
    return where.found && statDirectory(where, &st) && S_ISDIR(st.st_mode);
  }

  // The device and the inode: the same directory however a path reaches it.
  bool directoryIdentity(const char* path, DirectoryIdentity* identity) override {
    struct stat st;
    ResolvedPath where = resolveDosPath(path);
    if (!where.found || !statDirectory(where, &st) || !S_ISDIR(st.st_mode))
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

  bool otherSpelling(const char* path, char* spelling, int size) override {
    ResolvedPath where = resolveDosPath(path);
    char other[kHostNameSize];
    struct stat st;
    if (!otherSpellingOf(path, where, placeOf(where).directory, other, &st) ||
        strlen(other) >= static_cast<size_t>(size))
      return false;
    strcpy(spelling, other);
    return true;
  }

  // A name is the bytes that the directory holds.
  int nameForm() override { return kNamesAsBytes; }

  // Through the opened file: in a held directory, never a link's target.
  int setHidden(const char* path) override {
    ResolvedPath where = resolveDosPath(path);
    if (!where.found)
      return 1;
    Place at = placeOf(where);
    int fd;
    do
      fd = openat(at.directory, at.name,
                  O_RDONLY | O_CLOEXEC | O_NONBLOCK | (at.held ? O_NOFOLLOW : 0));
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
      return 1;
    int answer = hideOpened(fd);
    close(fd);
    return answer;
  }

  int fileSize(const char* path, long long* size) override {
    ResolvedPath where = resolveDosPath(path);
    struct stat st;
    if (!where.found)
      return 1;
    Place at = placeOf(where);
    if (fstatat(at.directory, at.name, &st, 0) != 0)
      return 1;
    *size = st.st_size;
    return 0;
  }

  int deleteFile(const char* path) override {
    ResolvedPath where = resolveDosPath(path);
    if (!where.found)
      return 1;
    Place at = placeOf(where);
    if (unlinkat(at.directory, at.name, 0) != 0)
      return 1;
    noteEntryRemoved(where.directory, where.leaf);
    return 0;
  }

  bool isReadOnly(const char* path) override {
    ResolvedPath where = resolveDosPath(path);
    if (!where.found)
      return false;
    Place at = placeOf(where);
    struct stat st;
    // As openReplacement judges it: the file, or the other spelling that
    // the new file replaces too.
    if (fstatat(at.directory, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    char attributes[kHostPathSize];
    if (isReadOnlyFile(attributePath(at.directory, at.name, at.full, attributes), st))
      return true;
    char other[kHostNameSize];
    return otherSpellingOf(path, where, at.directory, other, &st) &&
           isReadOnlyIn(at.directory, where.directory, other, st);
  }

  int openForReading(const char* path) override {
    ResolvedPath where = resolveDosPath(path);
    if (!where.found)
      return -1;
    Place at = placeOf(where);
    // Non-blocking only for the open itself, so that a FIFO cannot hang it;
    // the callers then refuse what is no regular file.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    bool linked = false;
    int fd;
    do
      fd = openat(at.directory, at.name, flags | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP) {
      linked = true;
      do
        fd = openat(at.directory, at.name, flags);
      while (fd < 0 && errno == EINTR);
    }
    if (fd < 0)
      return -1;
    // The old file of a waiting replacement is read as its new one.
    int waiting = waitingCount();
    if (waiting > 0) {
      settleBefore(-1, fd);
      if (waitingCount() != waiting) {
        close(fd);
        return openForReading(path);
      }
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (linked)
      noteLinkedRead(fd);
    // What a link led to is no old file that its replacement could find
    // changed.
    if (!linked)
      noteRead(fd, where.full());
    return fd;
  }

  // The archive is opened as a list is (a symbolic link followed, and the
  // new DESCRIPT.ION kept no more readable than its target), and read only
  // if it is a regular file: a FIFO or a device put in its place never
  // blocks the run.  libarchive converts the names from CP437 only under a
  // UTF-8 LC_CTYPE, which the reading thread alone takes for the while.
  // The sysop's unpackers (unpackers-posix.h), given host paths.
  bool handleIsTrusted(int handle, const char* path) override {
    return unpackerFileTrusted(handle, resolveDosPath(path).full());
  }
  int findUnpacker(const char* program) override { return findPosixUnpacker(program); }
  // Info-ZIP's unzip (without -C) and Debian's arj find a member only as
  // spelt.
  bool unpackersMatchCase() override { return true; }
  int openUnpackFolder(const char* archive) override {
    ResolvedPath where = resolveDosPath(archive);
    return where.valid ? openPosixUnpackFolder(where.full()) : -1;
  }
  UnpackerRun runUnpacker(const UnpackerCommand& command, const char* member, int seconds,
                          char* buffer, int size) override {
    return runPosixUnpacker(command, member, seconds, buffer, size);
  }
  void closeUnpackFolder() override { closePosixUnpackFolder(); }

  int readArchiveDescription(const char* path, TextSpan* text, char* why) override {
    text->data = why;
    text->length = 0;
    why[0] = '\0';
    int fd = openForReading(path);
    if (fd < 0)
      return kArchiveNotArchive;
    unsigned char head[kArchiveHeadSize];
    ssize_t length = handleIsFile(fd) ? pread(fd, head, sizeof head, 0) : -1;
    int answer = kArchiveNotArchive;
    if (length >= 0) {
      locale_t utf8 = utf8Locale();
      locale_t before = utf8 ? uselocale(utf8) : nullptr;
      answer = readArchiveOnDescriptor(fd, head, static_cast<int>(length), text, why);
      if (utf8)
        uselocale(before);
    }
    close(fd);
    return answer;
  }

  int openReplacement(const char* path) override {
    ResolvedPath where = resolveDosPath(path);
    if (!where.valid || where.leaf[0] == '\0')
      return -1;
    Replacement* slot = replacementOf(-1);
    if (!slot)
      return -1;
    // Every step of the replacement happens in this one directory, by its
    // handle: the temporary file, the rename, the removals.
    int directory = openDirectoryOf(where);
    if (directory < 0)
      return -1;
    settleBefore(directory, -1);
    const char* final = where.leaf;
    char attributes[kHostPathSize];
    const char* oldPath = attributePath(directory, final, where.full(), attributes);
    struct stat old;
    bool hadOld = where.found && fstatat(directory, final, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (hadOld && (S_ISDIR(old.st_mode) || isReadOnlyFile(oldPath, old))) {
      close(directory);
      return -1;
    }
    // Both spellings there as two files: the new one replaces both, so the
    // read-only bit of either keeps both as they are.
    char beside[kHostNameSize];
    struct stat besideState;
    bool twoFiles = otherSpellingOf(path, where, directory, beside, &besideState);
    if (twoFiles && isReadOnlyIn(directory, where.directory, beside, besideState)) {
      close(directory);
      return -1;
    }
    Replacement& r = *slot;
    startSlot(r, directory, where, path, hadOld ? &old : nullptr, final);
    if (twoFiles)
      strcpy(r.other, beside);
    // An old regular file of the one spelling is compared with, not yet
    // replaced: in a directory where a temporary file could be made, so
    // that a changed file fails as it always did, at its opening.
    if (hadOld && S_ISREG(old.st_mode) && !r.other[0] && startComparing(r, old))
      return r.handle;
    int fd = makeTemporary(r, hadOld && S_ISREG(old.st_mode) ? &old : nullptr, oldPath);
    if (fd < 0) {
      close(directory);
      return -1;
    }
    // And no one may read or write it who could not do so to both.
    bool narrowed = !twoFiles || !S_ISREG(besideState.st_mode) ||
                    narrowMode(fd, besideState.st_mode) == 0;
    // A link that DESCRIPT.ION itself is: what it led to may have been read
    // (/k) into the new file.
    struct stat target;
    if (hadOld && S_ISLNK(old.st_mode) && fstatat(directory, final, &target, 0) == 0)
      noteLinked(target);
    r.handle = fd;
    if (!narrowed || limitToLinkedReads(fd) != 0) {
      finishReplacement(fd, false);
      return -1;
    }
    // On MS-DOS the file exists from its opening on, so a list that names
    // it finds it; so it must here, though only the temporary file is there.
    if (!r.existed)
      noteEntryAdded(r.hostDirectory, r.leaf);
    return fd;
  }

  int finishReplacement(int handle, bool keep) override {
    Replacement* slot = handle < 0 ? nullptr : replacementOf(handle);
    if (!slot)
      return 1;
    Replacement& r = *slot;
    r.handle = -1;  // free again, though its text is still read below
    int answer = finishIn(r, handle, keep);
    forgetReads();
    if (r.old >= 0)
      close(r.old);
    r.old = -1;
    // A waiting file keeps its directory's handle and its name for the
    // handler until the batch is settled.
    if (answer == kReplaceWaiting)
      return answer;
    // The handler may use the directory's handle until the name is
    // forgotten.
    forgetPending(r.pending);
    close(r.directory);
    return answer;
  }

  // Hidden, and the old file's other DOS attributes (archive, system); not
  // read-only either, by its bits.  Through the handle, before the new file
  // has a name anyone else could swap.  Asked after the last write: an old
  // file still compared is left in place only if it holds every byte and
  // is hidden so already; otherwise its replacement is made now.
  int hideReplacement(int handle) override {
    Replacement* slot = handle < 0 ? nullptr : replacementOf(handle);
    if (!slot)
      return kHideFailed;
    Replacement& r = *slot;
    if (r.comparing && wholeAndSame(r, true)) {
      r.hideAsked = true;
      return kHidden;
    }
    if (r.comparing && !startTemporary(r, handle))
      return kHideFailed;
    return hideTemporary(handle, r.dosAttributes);
  }

  void letReplacementsWait(bool allow) override { mayWait_ = allow; }

  bool replacementsBatchFull() override {
    return numbered_ >= batchMost_ || heldBytes_ >= kBatchBytesMost;
  }

  // One flush for the whole batch, then each new file in its place, in the
  // order they waited: every old file stays until its new one is on the
  // disk.  syncfs answers for the whole file system, and tells of a failed
  // write-back only from Linux 5.8 on; where the files lie on more than one
  // file system, on an older kernel, or where it fails, each file is
  // flushed alone, as it would have been at its own area's end.
  void settleReplacements() override {
    bool flushedAll = batchOnOneFileSystem() && syncfsTellsErrors() &&
                      syncfs(waiting_[firstWaiting()].handle) == 0;
    for (int i = 0; i < numbered_; ++i) {
      if (!stillWaits_[i])
        continue;
      Batched& b = waiting_[i];
      Replacement& r = b.replacement;
      bool flushed = flushedAll || fsync(b.handle) == 0;
      answers_[i] = placeWritten(r, b.handle, true, flushed);
      stillWaits_[i] = false;
      forgetPending(r.pending);
      close(r.directory);
    }
    heldBytes_ = 0;
  }

  int settledReplacement(int number) override {
    return number >= 0 && number < numbered_ && !stillWaits_[number] ? answers_[number]
                                                                     : kReplaceNotWritten;
  }

  void startReplacementBatch() override {
    if (waitingCount() > 0)
      settleReplacements();
    numbered_ = 0;
  }

  long readHandle(int handle, void* buffer, long count) override {
    ssize_t got;
    do
      got = read(handle, buffer, static_cast<size_t>(count));
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<long>(got);
  }

  // While the new file agrees with the old one nothing is written; at the
  // first block that differs its temporary file is made and takes it.
  long writeHandle(int handle, const void* buffer, long count) override {
    Replacement* r = handle < 0 ? nullptr : replacementOf(handle);
    if (r && r->comparing) {
      if (agreesWithOld(*r, static_cast<const char*>(buffer), count))
        return count;
      r->differs = true;
      if (!startTemporary(*r, handle))
        return -1;
    }
    long done = writeAll(handle, buffer, count);
    if (r && done > 0)
      noteWritten(*r, handle, done);
    return done;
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
  // Made once and kept for the run: the C library's own UTF-8 locale, or
  // any other UTF-8 one the machine has.
  locale_t utf8Locale() {
    static const char* const kNames[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8"};
    for (int i = 0; !utf8_ && !utf8Tried_ && i < 3; ++i)
      utf8_ = newlocale(LC_CTYPE_MASK, kNames[i], static_cast<locale_t>(0));
    utf8Tried_ = true;
    return utf8_;
  }

  // The steps of finishReplacement, in the replacement's directory `r`.
  int finishIn(Replacement& r, int handle, bool keep) {
    if (r.comparing) {
      int settled = finishComparing(r, handle, keep);
      if (settled >= 0)
        return settled;
    }
    if (r.failed) {
      close(handle);
      return keep ? kReplaceNotWritten : kReplaceDone;
    }
    bool written = !keep || limitToLinkedReads(handle) == 0;
    // A new file that comes out as the old one, attributes and all, is not
    // put in its place: the old one stays as it was, and nothing is
    // flushed.  Compared before the flush, which would cost more than the
    // comparison; not again where the comparison as it was written found
    // a difference.
    struct stat placed;
    if (keep && written && r.existed && !r.differs && sameAsOld(handle, r.directory, r.leaf)) {
      if (oldMoved(r)) {
        unlinkat(r.directory, r.temporary, 0);
        close(handle);
        return kReplaceOldChanged;
      }
      if (unlinkat(r.directory, r.temporary, 0) == 0) {
        close(handle);
        if (fstatat(r.directory, r.leaf, &placed, AT_SYMLINK_NOFOLLOW) == 0)
          removeOtherSpelling(r, placed);
        return kReplaceDone;
      }
    }
    // Where an old file is replaced, the new one is on the disk before it
    // takes the old one's place: a crash just after the run then leaves
    // one of the two whole, never an empty file.  Where there was none, a
    // crash can lose only what the next run writes again.  A failed flush
    // or close may mean the new contents never reached the disk: then the
    // old file stays, and the caller hears of it.
    if (keep && written && r.existed && mayWait_ && waitInBatch(r, handle))
      return kReplaceWaiting;
    written = written && (!keep || !r.existed || fsync(handle) == 0);
    return placeWritten(r, handle, keep, written);
  }

  // The last steps of a replacement whose new file `handle` is written
  // (and, with `written`, flushed where it replaces an old one): it is
  // closed and takes the old one's place, or is thrown away.
  int placeWritten(Replacement& r, int handle, bool keep, bool written) {
    struct stat placed;
    bool known = fstat(handle, &placed) == 0;
    bool closed = close(handle) == 0;
    int answer = keep ? kReplaceNotWritten : kReplaceDone;
    if (keep && written && closed && oldMoved(r)) {
      // What another program wrote into the old file meanwhile is in
      // neither: the caller makes the new one again.
      answer = kReplaceOldChanged;
    } else if (keep && written && closed) {
      // renameat() puts the complete file in place in one step.  A
      // symbolic link of that name is replaced itself; its target is never
      // written.
      if (renameat(r.directory, r.temporary, r.directory, r.leaf) == 0) {
        noteEntryAdded(r.hostDirectory, r.leaf);
        // Both are whole until the old spelling goes: a run stopped here
        // leaves two complete files, and the next run replaces both.
        if (known)
          removeOtherSpelling(r, placed);
        return kReplaceDone;
      }
      answer = kReplaceNotPlaced;
    }
    unlinkat(r.directory, r.temporary, 0);
    if (!r.existed)
      noteEntryRemoved(r.hostDirectory, r.leaf);
    return answer;
  }

  // A replacement that waits in the batch: its new file `handle`, written
  // whole, and the slot's state, kept until the batch is settled.
  struct Batched {
    Replacement replacement;
    int handle;
    dev_t directoryDevice;  // the directory that holds both files
    ino_t directoryNode;
    dev_t oldDevice;        // the old file as it was when the wait began
    ino_t oldNode;
  };

  // Puts `r`, its new file written whole through `handle`, in the batch.
  // False where it can't wait (the batch full, its state unknown): it is
  // then flushed and placed at once.
  bool waitInBatch(const Replacement& r, int handle) {
    struct stat fresh, directory, old;
    // An empty new file is deleted once in place: it is not held back.
    if (numbered_ >= batchMost_ || r.pending < 0 || fstat(handle, &fresh) != 0 ||
        fresh.st_size == 0 ||
        fstat(r.directory, &directory) != 0 ||
        fstatat(r.directory, r.oldName, &old, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    Batched& b = waiting_[numbered_];
    b.replacement = r;
    b.handle = handle;
    b.directoryDevice = directory.st_dev;
    b.directoryNode = directory.st_ino;
    b.oldDevice = old.st_dev;
    b.oldNode = old.st_ino;
    stillWaits_[numbered_] = true;
    ++numbered_;
    heldBytes_ += fresh.st_size;
    return true;
  }

  int waitingCount() const {
    int count = 0;
    for (int i = 0; i < numbered_; ++i)
      count += stillWaits_[i] ? 1 : 0;
    return count;
  }

  int firstWaiting() const {
    int i = 0;
    while (i < numbered_ && !stillWaits_[i])
      ++i;
    return i;
  }

  // True when every waiting file lies on one file system, which one
  // syncfs flushes; false for an empty batch.
  bool batchOnOneFileSystem() const {
    int first = firstWaiting();
    if (first == numbered_)
      return false;
    struct stat a, b;
    if (fstat(waiting_[first].handle, &a) != 0)
      return false;
    for (int i = first + 1; i < numbered_; ++i)
      if (stillWaits_[i] && (fstat(waiting_[i].handle, &b) != 0 || b.st_dev != a.st_dev))
        return false;
    return true;
  }

  // Linux 5.8 and later: syncfs answers a failed write-back of the file
  // system since the file was opened.  Asked once.
  static bool syncfsTellsErrors() {
    static int g_tells = -1;
    if (g_tells < 0) {
      struct utsname name;
      int major = 0, minor = 0;
      if (uname(&name) == 0)
        sscanf(name.release, "%d.%d", &major, &minor);
      g_tells = major > 5 || (major == 5 && minor >= 8) ? 1 : 0;
    }
    return g_tells == 1;
  }

  // Settles the batch before a call on the directory `directory` where a
  // new file waits, or on a waiting file's old one (`file`, -1 for none):
  // what the run does next must find the new file in its place.
  void settleBefore(int directory, int file) {
    if (waitingCount() == 0)
      return;
    struct stat d, f;
    bool dirKnown = directory >= 0 && fstat(directory, &d) == 0;
    bool fileKnown = file >= 0 && fstat(file, &f) == 0;
    for (int i = 0; i < numbered_; ++i) {
      const Batched& b = waiting_[i];
      if (stillWaits_[i] &&
          ((dirKnown && d.st_dev == b.directoryDevice && d.st_ino == b.directoryNode) ||
           (fileKnown && f.st_dev == b.oldDevice && f.st_ino == b.oldNode))) {
        settleReplacements();
        return;
      }
    }
  }

  // finishIn for a replacement that made no temporary file yet: the answer
  // where none is needed (thrown away, or the old file left in place), or
  // -1 once one is made of what agreed (a new file shorter than the old
  // one, or one whose attributes only a made file can show).
  int finishComparing(Replacement& r, int handle, bool keep) {
    if (!keep || wholeAndSame(r, r.hideAsked)) {
      close(handle);
      return keep && oldMoved(r) ? kReplaceOldChanged : kReplaceDone;
    }
    startTemporary(r, handle);
    return -1;
  }

  // A replacement slot made ready for the file `final` in `directory`,
  // the old one's state `old` (nullptr for none) noted.
  void startSlot(Replacement& r, int directory, const ResolvedPath& where, const char* path,
                 const struct stat* old, const char* final) {
    r.handle = -1;
    r.directory = directory;
    r.temporary[0] = '\0';
    strcpy(r.hostDirectory, where.directory);
    // The new file is named as the path spells it (descript.ion, which
    // Double Commander alone reads there); an old one spelt otherwise
    // (DESCRIPT.ION) goes once the new one is in place.
    strcpy(r.leaf, where.leaf);
    r.other[0] = '\0';
    const char* spelt = lastDosName(path);
    if (where.found && strcmp(spelt, where.leaf) != 0 && strlen(spelt) == strlen(where.leaf)) {
      strcpy(r.other, where.leaf);
      strcpy(r.leaf, spelt);
    }
    r.existed = where.found;
    r.pending = -1;
    r.dosAttributes = 0;
    r.comparing = false;
    r.old = -1;
    r.agreed = 0;
    r.hideAsked = false;
    r.failed = false;
    r.differs = false;
    r.written = 0;
    r.writeBackFrom = 0;
    // The old file as first seen: as it was read, where it was read (if
    // it went or another took its place since, what was read of it is in
    // the new file, and that is no reason to replace the other's).
    char full[kHostPathSize];
    r.seenOld = joinHostPath(full, where.directory, final) && readBefore(full, &r.seen);
    if (!r.seenOld && old)
      r.seen = *old;
    r.seenOld = r.seenOld || old != nullptr;
    strcpy(r.oldName, final);
  }

  // Opens the old file `old` for the comparison and gives the slot a
  // handle of its own.  False where the temporary file is better made now:
  // the old file is gone or swapped, or the directory takes no new file.
  bool startComparing(Replacement& r, const struct stat& old) {
    if (faccessat(r.directory, ".", W_OK | X_OK, AT_EACCESS) != 0)
      return false;
    int fd;
    do
      fd = openat(r.directory, r.oldName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    struct stat st;
    int handle = -1;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == old.st_dev &&
        st.st_ino == old.st_ino)
      handle = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (handle < 0) {
      if (fd >= 0)
        close(fd);
      return false;
    }
    r.old = fd;
    r.handle = handle;
    r.comparing = true;
    r.dosAttributes = dosAttributesOf(fd);
    return true;
  }

  // Makes the temporary file of `r`, with the old file's attributes where
  // there is a regular one (`old`, whose attributes are read at
  // `oldPath`), and names it to the signal handler.  Its handle, or -1.
  int makeTemporary(Replacement& r, const struct stat* old, const char* oldPath) {
    int fd = createTemporaryAt(r.directory, r.temporary);
    if (fd < 0) {
      r.temporary[0] = '\0';
      return -1;
    }
    if (old) {
      // The new file takes the old one's owner, group, permissions, access
      // list and user attributes.
      takeOldAttributes(fd, oldPath, *old);
      r.dosAttributes = dosAttributesAt(oldPath);
    } else {
      fchmod(fd, newFileMode_);
    }
    r.pending = notePending(r.directory, r.temporary);
    return fd;
  }

  // True when `count` bytes at `data` are the old file's next ones: they
  // are then counted as agreed, and nothing is written.
  bool agreesWithOld(Replacement& r, const char* data, long count) {
    static char block[64 * 1024];
    long long at = r.agreed;
    for (long done = 0; done < count;) {
      long piece = count - done < static_cast<long>(sizeof block) ? count - done : sizeof block;
      if (!readFullyAt(r.old, block, static_cast<size_t>(piece), static_cast<off_t>(at)) ||
          memcmp(block, data + done, static_cast<size_t>(piece)) != 0)
        return false;
      done += piece;
      at += piece;
    }
    r.agreed = at;
    return true;
  }

  // True when the new file, all written, holds the old file's bytes, no
  // fewer, and would show its attributes (with `hidden`, once hidden):
  // where that is known without making it.  The new file would take the
  // old one's owner and group where the runner is root or they are its
  // own, and its mode; an access list it would copy (and so the mode) and
  // the narrowing for files read through links are left to a made file.
  bool wholeAndSame(const Replacement& r, bool hidden) const {
    struct stat st;
    if (r.failed || linkedReads_ != 0 || fstat(r.old, &st) != 0 || r.agreed != st.st_size)
      return false;
    uid_t runner = geteuid();
    if (runner != 0 && (runner != st.st_uid || getegid() != st.st_gid))
      return false;
    if (fgetxattr(r.old, kAccessAcl, nullptr, 0) >= 0)
      return false;
    return !hidden || ((st.st_mode & S_IWUSR) != 0 &&
                       keptWithHidden(r.dosAttributes) == r.dosAttributes);
  }

  // Makes the temporary file of a replacement still compared, and copies
  // into it, through `handle`, the bytes that agreed; `handle` is the
  // temporary file's from then on.  False, the slot marked failed and no
  // temporary file left, when it can't be made.
  bool startTemporary(Replacement& r, int handle) {
    r.comparing = false;
    char full[kHostPathSize];
    char attributes[kHostPathSize];
    if (!joinHostPath(full, r.hostDirectory, r.oldName))
      full[0] = '\0';
    struct stat old;
    bool known = fstat(r.old, &old) == 0;
    r.differs = r.differs || !known || old.st_size != r.agreed;
    int fd = known ? makeTemporary(r, &old, attributePath(r.directory, r.oldName, full, attributes))
                   : -1;
    bool made = fd >= 0 && limitToLinkedReads(fd) == 0 &&
                (!r.hideAsked || hideTemporary(fd, r.dosAttributes) == kHidden) &&
                dup3(fd, handle, O_CLOEXEC) >= 0;
    if (fd >= 0)
      close(fd);
    made = made && copyAgreed(r, handle);
    if (!made) {
      if (r.temporary[0])
        unlinkat(r.directory, r.temporary, 0);
      forgetPending(r.pending);
      r.pending = -1;
      r.temporary[0] = '\0';
      r.failed = true;
    }
    return made;
  }

  // The bytes that agreed, copied from the old file to the temporary file
  // `to`: by the kernel where it can, else read and written; a piece at a
  // time, so that the disk writes the first pieces while the later ones
  // are copied.
  bool copyAgreed(Replacement& r, int to) {
    static char block[64 * 1024];
    off_t at = 0;
    while (at < r.agreed) {
      off_t from = at;
      size_t left = static_cast<size_t>(r.agreed - at);
      ssize_t moved = copy_file_range(r.old, &at, to, nullptr,
                                      left < kWriteBackPiece ? left : kWriteBackPiece, 0);
      if (moved < 0 && errno == EINTR)
        continue;
      if (moved <= 0) {
        size_t piece = left < sizeof block ? left : sizeof block;
        if (!readFullyAt(r.old, block, piece, at) ||
            writeAll(to, block, static_cast<long>(piece)) < 0)
          return false;
        at += static_cast<off_t>(piece);
      }
      noteWritten(r, to, at - from);
    }
    return true;
  }

  // `count` more bytes written into the temporary file `handle` of `r`.
  // Where it replaces an old file, the disk is started on each whole piece
  // now; the flush before the rename still waits for all of it, and is
  // the one whose failure counts.
  static void noteWritten(Replacement& r, int handle, long long count) {
    r.written += count;
    if (!r.existed || r.written - r.writeBackFrom < static_cast<long long>(kWriteBackPiece))
      return;
    sync_file_range(handle, r.writeBackFrom, r.written - r.writeBackFrom, SYNC_FILE_RANGE_WRITE);
    r.writeBackFrom = r.written;
  }

  // True when the old file is no longer the one first seen: another inode
  // under its name, another size or change time, or none at all.  A
  // directory put in its place is left to the rename to refuse.
  bool oldMoved(const Replacement& r) const {
    if (!r.seenOld)
      return false;
    struct stat now;
    if (fstatat(r.directory, r.oldName, &now, AT_SYMLINK_NOFOLLOW) != 0)
      return true;
    if (S_ISDIR(now.st_mode))
      return false;
    return now.st_dev != r.seen.st_dev || now.st_ino != r.seen.st_ino ||
           now.st_size != r.seen.st_size || now.st_ctim.tv_sec != r.seen.st_ctim.tv_sec ||
           now.st_ctim.tv_nsec != r.seen.st_ctim.tv_nsec;
  }

  // The state of the file at the host path `path` as this area last read
  // it before its replacement began (under /k the old DESCRIPT.ION is read
  // first), into `seen`.  False where it was not read.
  bool readBefore(const char* path, struct stat* seen) const {
    for (const NotedRead& read : reads_)
      if (read.path[0] && strcmp(read.path, path) == 0) {
        *seen = read.state;
        return true;
      }
    return false;
  }

  // Notes the state of the regular file `fd`, opened for reading at the
  // host path `path`.
  void noteRead(int fd, const char* path) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || strlen(path) >= sizeof reads_[0].path)
      return;
    NotedRead* slot = &reads_[nextRead_];
    for (NotedRead& read : reads_)
      if (strcmp(read.path, path) == 0)
        slot = &read;
    if (slot == &reads_[nextRead_])
      nextRead_ = (nextRead_ + 1) % kReadsNoted;
    slot->state = st;
    strcpy(slot->path, path);
  }

  void forgetReads() {
    for (NotedRead& read : reads_)
      read.path[0] = '\0';
  }

  // Hides the temporary file `fd`, keeping the other DOS attributes of
  // `dosAttributes`.
  int hideTemporary(int fd, int dosAttributes) {
    struct stat st;
    if (fstat(fd, &st) != 0)
      return kHideFailed;
    char value[16];
    int length = formatDosAttributes(keptWithHidden(dosAttributes), value);
    if (fsetxattr(fd, kDosAttributes, value, static_cast<size_t>(length), 0) != 0)
      return kHideFailed;
    if (fchmod(fd, (st.st_mode & 07777) | S_IWUSR) != 0)
      return kHideFailed;
    return kHidden;
  }

  // The held directory whose host path is `directory`, or nullptr.
  const HeldDirectory* heldAt(const char* directory) const {
    for (int i = kHeldDirectories - 1; i >= 0; --i)
      if (held_[i].fd >= 0 && strcmp(held_[i].path, directory) == 0)
        return &held_[i];
    return nullptr;
  }

  // Where the calls on `where` find it: by its held directory's handle
  // when it lies in one, else by its full path.
  Place placeOf(const ResolvedPath& where) const {
    if (const HeldDirectory* held = heldAt(where.directory))
      return {held->fd, where.leaf, where.full(), true};
    return {AT_FDCWD, where.full(), where.full(), false};
  }

  // The directory that `where` names itself, by its handle where it is
  // held.  True when it could be asked.
  bool statDirectory(const ResolvedPath& where, struct stat* st) const {
    if (const HeldDirectory* held = heldAt(where.full()))
      return fstat(held->fd, st) == 0;
    return stat(where.full(), st) == 0;
  }

  // A handle of the directory that holds `where`, of the caller's own:
  // the held one's copy, or the directory opened by its path.  -1 when it
  // is no directory.
  int openDirectoryOf(const ResolvedPath& where) const {
    if (const HeldDirectory* held = heldAt(where.directory))
      return fcntl(held->fd, F_DUPFD_CLOEXEC, 0);
    int fd;
    do
      fd = open(where.directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
  }

  // Hidden alone, the file open as `fd` keeping its other DOS attributes.
  // 0 on success.
  int hideOpened(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
      return 1;
    char value[16];
    int length = formatDosAttributes(keptWithHidden(dosAttributesOf(fd)), value);
    // A file that holds these attributes already is left alone: a run over
    // a tree that changed little then writes nothing back.
    char now[16];
    ssize_t n = fgetxattr(fd, kDosAttributes, now, sizeof now);
    bool hidden = n == length && memcmp(now, value, static_cast<size_t>(length)) == 0;
    if (!hidden && fsetxattr(fd, kDosAttributes, value, static_cast<size_t>(length), 0) != 0)
      return 1;
    // Hidden alone means not read-only either.
    if ((st.st_mode & S_IWUSR) == 0 && fchmod(fd, (st.st_mode & 07777) | S_IWUSR) != 0)
      return 1;
    return 0;
  }

  // Hidden with the bits of `old` that stay: not read-only, not the
  // "normal" that stands only alone.
  static int keptWithHidden(int old) {
    return (old & ~(kDosReadOnly | kDosNormal)) | kDosHidden;
  }

  // The old file's owner, group, permission bits, POSIX access list and
  // user.* attributes, given to the new file `fd`.
  void takeOldAttributes(int fd, const char* path, const struct stat& old) {
    // Owner first: a chown clears set-id bits.  Without the right to give
    // it away (a run that is not root's) the file stays the runner's.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    // The mode first, the access list after it: with an access list the
    // group bits of the mode are its mask, and the list sets them again.
    fchmod(fd, old.st_mode & 07777);
    char names[4096];
    ssize_t listed = llistxattr(path, names, sizeof names);
    bool hadAcl = false;
    bool aclKept = false;
    for (ssize_t at = 0; listed > 0 && at < listed; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
      const char* name = names + at;
      bool acl = strcmp(name, kAccessAcl) == 0;
      if (!acl && strncmp(name, "user.", 5) != 0)
        continue;
      static char value[65536];
      ssize_t n = lgetxattr(path, name, value, sizeof value);
      bool copied = n >= 0 && fsetxattr(fd, name, value, static_cast<size_t>(n), 0) == 0;
      if (acl) {
        hadAcl = true;
        aclKept = copied;
      }
    }
    // An access list that could not be kept: the mask is no group's right.
    if (hadAcl && !aclKept)
      fchmod(fd, old.st_mode & 07707);
  }

  // Removes the other spelling of the file just put (or left) in place,
  // `placed`, once that is whole under its own name: only where it is
  // another file.  On a disk that takes names regardless of case the other
  // spelling names the placed file itself.
  // Looked at, listed and removed through the replacement's directory
  // handle.
  static void removeOtherSpelling(const Replacement& r, const struct stat& placed) {
    struct stat st;
    if (!r.other[0] || fstatat(r.directory, r.other, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return;
    if ((st.st_dev == placed.st_dev && st.st_ino == placed.st_ino) ||
        !listsBoth(r.directory, r.leaf, r.other))
      return;
    if (unlinkat(r.directory, r.other, 0) == 0)
      noteEntryRemoved(r.hostDirectory, r.other);
  }

  // Takes from the new file `fd` every permission bit that `other` lacks.
  // 0 on success.
  static int narrowMode(int fd, mode_t other) {
    struct stat st;
    if (fstat(fd, &st) != 0)
      return 1;
    mode_t mode = st.st_mode & 07777 & ~(~other & 0777);
    return mode == (st.st_mode & 07777) || fchmod(fd, mode) == 0 ? 0 : 1;
  }

  void noteLinkedRead(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0)
      noteLinked(st);
    else
      keepLinked({0, 0, 0});
  }

  void noteLinked(const struct stat& st) { keepLinked({st.st_uid, st.st_gid, st.st_mode}); }

  void keepLinked(LinkedRead read) {
    if (linkedReads_ < kLinkedReads)
      linked_[linkedReads_] = read;
    else  // more than are kept: as strict as a file no one may read
      linked_[kLinkedReads - 1] = {0, 0, 0};
    if (linkedReads_ < kLinkedReads)
      ++linkedReads_;
  }

  // The new file `fd` made no more readable than every file read through a
  // link in this area: others and the group keep their read bits only
  // where they could read that file, and an owner who could not read it
  // (one who could give itself the right) gives the file back to the
  // runner.  0 on success.
  int limitToLinkedReads(int fd) {
    if (linkedReads_ == 0)
      return 0;
    struct stat st;
    if (fstat(fd, &st) != 0)
      return 1;
    uid_t owner = st.st_uid;
    mode_t mode = st.st_mode & 07777;
    for (int i = 0; i < linkedReads_; ++i) {
      const LinkedRead& read = linked_[i];
      bool othersRead = (read.mode & S_IROTH) != 0;
      if (!othersRead)
        mode &= ~S_IROTH;
      if (!othersRead && !(st.st_gid == read.group && (read.mode & S_IRGRP)))
        mode &= ~S_IRGRP;
      if (!othersRead && !(owner == read.owner && (read.mode & S_IRUSR)))
        owner = geteuid();
    }
    if (owner != st.st_uid && fchown(fd, owner, static_cast<gid_t>(-1)) != 0)
      return 1;
    // A chown clears set-id bits: the mode is set again after it.
    if ((owner != st.st_uid || mode != (st.st_mode & 07777)) && fchmod(fd, mode) != 0)
      return 1;
    return 0;
  }

  static DosListing* listingOf(DirectoryListing* listing) {
    static_assert(sizeof(DosListing) <= sizeof listing->state, "a listing's state is too small");
    return reinterpret_cast<DosListing*>(listing->state);
  }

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
  locale_t utf8_ = static_cast<locale_t>(0);
  bool utf8Tried_ = false;
  LinkedRead linked_[kLinkedReads];
  int linkedReads_ = 0;
  Replacement replacements_[kReplacements];
  // The batch: files numbered from its start, those not yet settled
  // marked, and the answers of those that are.
  Batched waiting_[kBatchMost];
  bool stillWaits_[kBatchMost];
  int answers_[kBatchMost];
  int numbered_ = 0;
  int batchMost_ = kBatchMost;  // fewer where open files are few
  long long heldBytes_ = 0;
  bool mayWait_ = false;
  HeldDirectory held_[kHeldDirectories];
  // The regular files opened for reading since the last replacement in
  // this area, as they were then.
  static const int kReadsNoted = 4;
  struct NotedRead {
    char path[kHostPathSize];
    struct stat state;
  };
  NotedRead reads_[kReadsNoted];
  int nextRead_ = 0;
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
