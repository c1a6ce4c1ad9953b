// The MS-DOS host: the program's DOS paths go to int 21h as they are.  DOS
// matches names regardless of case and knows the drives; the existence
// test reads each directory once (directory_index-dos.h).
//
// What DOS does differently from the other hosts, and how this file copes:
//  - DOS can't rename a file onto an existing one.  A new DESCRIPT.ION is
//    written under a temporary name in the same directory; when it is whole,
//    and committed to the disk (68h) where it replaces an old one, the old
//    file is renamed to a second temporary name, the new one takes its
//    name, and the old one is deleted.  If the old one can't be moved (a
//    full root directory, the file open elsewhere) or the new one can't
//    take the name (another node gave it to a file of its own meanwhile),
//    the temporary file goes and the old one keeps its name or gets it
//    back; where the other node's file has it, the old one stays whole
//    under its temporary name.  Nothing is lost at any step.  A new file
//    that comes out as the old one (bytes and attributes, as far as the
//    disk keeps them) goes uncommitted, and the old one stays, its time
//    and all.
//  - Ctrl-C and Ctrl-Break (int 23h, taken over by the start-up code) stop
//    the run the same way: whatever step a replacement is at is undone, or
//    finished, so that the old file or the new one stands under its name
//    and no temporary file stays behind.  The report's buffered block is
//    written out (a Maximus event's "> BLURBIT.LOG" keeps what the run
//    said), and the run ends with status 3.  A break that comes while that
//    block is being written waits: the handler returns, DOS does the write
//    whole, and the run stops after it, so that no part of the block is
//    written twice.
//  - A find-first (4Eh) on "*.ZIP" finds any ZIP file, but a list line that
//    names "*.ZIP" names no file: names with wildcards exist nowhere.
//  - A new file is there under its own name only from the end of the
//    replacement, while on the other hosts a list that names DESCRIPT.ION
//    finds it from the start: the pending name counts as existing.
//  - DOS does not open a directory; the caller learns from handleIsFile
//    that it holds no list or records, as on the other hosts.
//  - A walk's listing of subdirectories reads each level's names once, in
//    byte order as on the other hosts (directory_listing-dos.h).
#include <string.h>

#include "platform/directory_index-dos.h"
#include "platform/directory_listing-dos.h"
#include "platform/dos_calls-dos.h"
#include "platform/far_memory.h"
#include "platform/host.h"
#include "platform/platform.h"
#if defined(BLURBIT_DOS_UNPACKERS)
#include "platform/unpackers-dos.h"
#endif

extern "C" {
// The disk transfer area of file searches, set by the start-up code.
unsigned char blurbitSearchRecord[43];
void blurbitStopOnBreak();
}

namespace {

// A call that takes AX, DX, SI and DI, and gives AX.
bool callIndexed(unsigned short* ax, unsigned short dx, unsigned short si, unsigned short di) {
  countDosCall(*ax);
  bool failed;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(*ax), "+d"(dx), "+S"(si), "+D"(di)
               :
               : "memory");
  return !failed;
}

// A pointer's offset in the data segment, where DS and ES point.
unsigned short at(const void* p) {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(p));
}

const unsigned short kReadOnly = 0x01;
const unsigned short kHidden = 0x02;
const unsigned short kSystem = 0x04;
const unsigned short kDirectory = 0x10;
const unsigned short kArchive = 0x20;
const unsigned short kFileExists = 0x50;  // error of create-new (5Bh)
const unsigned short kDevice = 0x80;      // in the device information (4400h)
const unsigned short kConsoleOutput = 0x02;
const long kMostPerCall = 0xFE00;  // a read or write of DOS's takes < 64 KiB
const int kBreakStatus = 3;

// Set while standard output's block is being written, and when a break
// came meanwhile; read by the int 23h handler, between any two calls.
volatile bool g_writingOutput = false;
volatile bool g_breakPending = false;
bool g_stopping = false;

void stopAfterBreak(bool writeOutReport);

// The attributes of a file or directory, or -1 when there is none.
long attributesOf(const char* path) {
  Dos r = {0x4300, 0, 0, at(path)};
  return call(r) ? static_cast<long>(r.cx) : -1;
}

// A directory that the program itself changes is read again for the next
// existence test.
bool removeFile(const char* path) {
  forgetDirectoryIndex();
  Dos r = {0x4100, 0, 0, at(path)};
  return call(r);
}

bool renameFile(const char* from, const char* to) {
  forgetDirectoryIndex();
  unsigned short ax = 0x5600;
  return callIndexed(&ax, at(from), 0, at(to));
}

bool closeDos(unsigned short handle) {
  Dos r = {0x3E00, handle, 0, 0};
  return call(r);
}

// Writes DOS's buffers of the file out to the disk and its directory entry
// with them (68h, DOS 3.3 and later).
bool commitDos(unsigned short handle) {
  Dos r = {0x6800, handle, 0, 0};
  return call(r);
}

bool hasWildcard(const char* path) {
  size_t length = strlen(path);
  return memchr(path, '*', length) || memchr(path, '?', length);
}

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameText(const char* a, const char* b) {
  for (; upperCase(*a) == upperCase(*b); ++a, ++b)
    if (!*a)
      return true;
  return false;
}

// Where the last name of a path starts: after its last backslash, or after
// the drive of "C:name".
const char* leafOf(const char* path) {
  const char* leaf = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || (p == path + 1 && *p == ':'))
      leaf = p + 1;
  return leaf;
}

// "X:\" or "\": a drive's root, which has no directory entry of its own.
bool isRoot(const char* path) {
  if (path[0] && path[1] == ':')
    path += 2;
  return (path[0] == '\\' || path[0] == '/') && !path[1];
}

// True for the root of a drive that DOS knows: asking for the drive's
// current directory (47h) fails for any other letter.
bool rootExists(const char* path) {
  if (path[1] != ':')
    return true;  // the current drive's
  char letter = upperCase(path[0]);
  if (letter < 'A' || letter > 'Z')
    return false;
  char text[64];
  unsigned short ax = 0x4700;
  unsigned short drive = static_cast<unsigned short>(letter - 'A' + 1);
  return callIndexed(&ax, drive, at(text), 0);
}

// DOS's own full spelling of a path (60h), for telling whether two paths
// name the same file.  False when DOS can't make one.
bool canonical(const char* path, char* full) {
  unsigned short ax = 0x6000;
  return callIndexed(&ax, 0, at(path), at(full));
}

// --- replacements

// A path of 79 characters, or its directory and a temporary name of 12.
const int kNameRoom = 80 + 13;

enum Stage : unsigned char {
  kUnused,
  kWriting,    // the new contents go to `temporary`; the old file is as it was
  kDisplaced,  // the old file is under `displaced`, the new one not yet placed
  kPlaced,     // the new file has the name; the old one is still `displaced`
};

struct Replacement {
  volatile Stage stage;
  bool open;         // `handle` is still open
  bool hadOld;       // a file of the final name was there at the start
  unsigned short handle;
  char final[kNameRoom];
  char temporary[kNameRoom];
  char displaced[kNameRoom];
  char canonicalFinal[128];  // for pathExists, when there was no old file
};

// One DESCRIPT.ION is written at a time; a second is spare.
const int kReplacements = 2;
Replacement g_replacements[kReplacements];

// "~BLURnnn.TMP" in the directory of `path`, n counting up from `first`.
void temporaryName(const char* path, int n, char* name) {
  size_t directory = static_cast<size_t>(leafOf(path) - path);
  memcpy(name, path, directory);
  strcpy(name + directory, "~BLUR000.TMP");
  name[directory + 5] = static_cast<char>('0' + n / 100 % 10);
  name[directory + 6] = static_cast<char>('0' + n / 10 % 10);
  name[directory + 7] = static_cast<char>('0' + n % 10);
}

const int kTemporaryNames = 1000;

// Creates the new file under a temporary name that nothing has.
bool createTemporary(Replacement& r, unsigned short attributes) {
  for (int n = 0; n < kTemporaryNames; ++n) {
    temporaryName(r.final, n, r.temporary);
    forgetDirectoryIndex();
    Dos create = {0x5B00, 0, attributes, at(r.temporary)};
    if (call(create)) {
      r.handle = create.ax;
      r.open = true;
      return true;
    }
    if (create.ax != kFileExists)
      return false;
  }
  return false;
}

// Moves the old file out of the way, under a name that nothing has.  The
// stage says so before the rename, so that a Ctrl-C seen during it finds
// the old file wherever the rename left it.
bool displaceOld(Replacement& r) {
  for (int n = 0; n < kTemporaryNames; ++n) {
    temporaryName(r.final, n, r.displaced);
    if (attributesOf(r.displaced) >= 0)
      continue;
    r.stage = kDisplaced;
    if (renameFile(r.final, r.displaced))
      return true;
    r.stage = kWriting;
    return false;
  }
  return false;
}

// Puts a replacement that is stopped half-way back into a whole state: the
// old file under its name, or the new one, and no temporary file.
void undo(Replacement& r) {
  if (r.open) {
    closeDos(r.handle);
    r.open = false;
  }
  switch (r.stage) {
    case kUnused:
      return;
    case kWriting:
      removeFile(r.temporary);
      break;
    case kDisplaced:
      // Either rename may or may not have been done; what is left under
      // each name tells.  Whatever has the final name meanwhile is no
      // sign: another node may have put a file of its own there.
      if (attributesOf(r.displaced) < 0) {
        removeFile(r.temporary);  // the old file never moved
      } else if (attributesOf(r.temporary) < 0) {
        removeFile(r.displaced);  // the new file has the name
      } else {
        removeFile(r.temporary);
        // Where another node's file has the name, the old one stays under
        // its temporary name: whole, and found by the sysop.
        renameFile(r.displaced, r.final);
      }
      break;
    case kPlaced:
      removeFile(r.displaced);
      break;
  }
  r.stage = kUnused;
}

// `directory` and a placeholder name into `path` (kNameRoom), for
// temporaryName.  False when it does not fit.
bool inFolder(const char* directory, char* path) {
  size_t length = strlen(directory);
  if (length + 14 > static_cast<size_t>(kNameRoom))
    return false;
  memcpy(path, directory, length);
  if (length > 0 && directory[length - 1] != '\\' && directory[length - 1] != ':')
    path[length++] = '\\';
  strcpy(path + length, "X");
  return true;
}

// --- handles

enum Kind : unsigned char { kFree, kFile, kFolder, kNew };

struct Slot {
  Kind kind;
  unsigned short handle;  // DOS's, for kFile; the replacement's index for kNew
};

// One list, one DESCRIPT.ION and the area file at most are open at once.
const int kSlots = 8;
Slot g_slots[kSlots];

int freeSlot() {
  for (int i = 0; i < kSlots; ++i)
    if (g_slots[i].kind == kFree)
      return i;
  return -1;
}

Slot* slotAt(int handle) {
  if (handle < 0 || handle >= kSlots || g_slots[handle].kind == kFree)
    return nullptr;
  return &g_slots[handle];
}

// DOS's handle behind one of ours, or -1 (a directory has none).
long dosHandle(int handle) {
  Slot* s = slotAt(handle);
  if (!s || s->kind == kFolder)
    return -1;
  return s->kind == kNew ? g_replacements[s->handle].handle : s->handle;
}

unsigned short deviceInformation(unsigned short handle, bool* ok) {
  Dos r = {0x4400, handle, 0, 0};
  *ok = call(r);
  return r.dx;
}

// Moves a handle's position; the new position, or -1.
long seekDos(unsigned short handle, unsigned char from, unsigned long offset) {
  Dos r = {static_cast<unsigned short>(0x4200 | from), handle,
           static_cast<unsigned short>(offset >> 16), static_cast<unsigned short>(offset)};
  if (!call(r))
    return -1;
  return static_cast<long>((static_cast<unsigned long>(r.dx) << 16) | r.ax);
}

// Reads (3Fh) or writes (40h) in pieces that DOS takes.  The count done,
// which stops short at the end of the data or on a full disk; -1 on error.
long transfer(unsigned char function, unsigned short handle, void* buffer, long count) {
  char* p = static_cast<char*>(buffer);
  long done = 0;
  while (done < count) {
    long piece = count - done < kMostPerCall ? count - done : kMostPerCall;
    Dos r = {static_cast<unsigned short>(function << 8), handle,
             static_cast<unsigned short>(piece), at(p + done)};
    if (!call(r))
      return -1;
    done += r.ax;
    if (r.ax < piece)
      break;
  }
  return done;
}

// The blocks in which sameAsOld reads the two files, on the stack: 1 KiB
// of its 4 KiB for the two, at a point of the run whose calls go no deeper,
// and half the int 21h calls of 256-byte blocks.
const int kCompared = 512;

// Reads up to kCompared bytes of `handle` at its position: the count read,
// or -1.
int readCompared(unsigned short handle, char* buffer) {
  Dos r = {0x3F00, handle, kCompared, at(buffer)};
  return call(r) ? r.ax : -1;
}

// True when the old file at `r.final` holds the bytes of the new one and
// shows the attributes that the new one has as the disk keeps them (a
// DOSBox folder keeps none); the archive bit aside, which only tells a
// backup that a file was written.  Putting the new one in its place would
// change nothing but its time.  A directory differs by its attribute.
// Each is read from its start a block at a time: a short block is the end
// of a file, so the two end together or differ.
bool sameAsOld(Replacement& r) {
  long fresh = attributesOf(r.temporary);
  if (fresh < 0 || ((fresh ^ attributesOf(r.final)) & ~kArchive) || seekDos(r.handle, 0, 0) != 0)
    return false;
  Dos open = {0x3D40, 0, 0, at(r.final)};
  if (!call(open))
    return false;
  char a[kCompared], b[kCompared];
  bool same;
  int got;
  do {
    got = readCompared(r.handle, a);
    same = got >= 0 && readCompared(open.ax, b) == got &&
           memcmp(a, b, static_cast<size_t>(got)) == 0;
  } while (same && got == kCompared);
  closeDos(open.ax);
  return same;
}

#if defined(BLURBIT_COUNT_DOS_CALLS)
void sayDosCalls();
#endif

class DosHost : public Host {
 public:
  int openListing(const char* directory, DirectoryListing* listing) override {
    return openDosListing(directory, listing);
  }

  int nextListed(const char* directory, DirectoryListing* listing, char* name) override {
    return nextDosListed(directory, listing, name);
  }

  void closeListing(DirectoryListing* listing) override { closeDosListing(listing); }

  int currentDirectory(char* buffer, int size) override {
    Dos drive = {0x1900, 0, 0, 0};
    call(drive);
    char text[3 + 64];
    text[0] = static_cast<char>('A' + (drive.ax & 0xFF));
    text[1] = ':';
    text[2] = '\\';
    unsigned short ax = 0x4700;
    if (!callIndexed(&ax, 0, at(text + 3), 0))
      return 1;
    int length = static_cast<int>(strlen(text));
    if (length >= size)
      return 1;
    memcpy(buffer, text, static_cast<size_t>(length) + 1);
    return 0;
  }

  bool pathExists(const char* path) override {
    // The directory's names read once answer first: the index takes only
    // a last name without wildcards, and never a root, so that the tests
    // below change nothing it says but cost every name of a list.
    IndexAnswer indexed = lookUpIndexed(path, nullptr, 0);
    if (indexed == kIndexPresent)
      return true;
    if (hasWildcard(path))
      return false;
    // A find-first never finds a root.
    if (isRoot(path))
      return rootExists(path);
    // Else a directory search, hidden, system files and directories
    // included.
    Dos r = {0x4E00, 0, kHidden | kSystem | kDirectory, at(path)};
    if (indexed == kIndexUnknown && call(r))
      return true;
    // A DESCRIPT.ION that is being written for the first time.
    char full[128];
    bool known = false;
    for (Replacement& r : g_replacements) {
      if (r.stage != kWriting || r.hadOld || !sameText(leafOf(path), leafOf(r.final)))
        continue;
      if (!known && !canonical(path, full))
        return false;
      known = true;
      if (sameText(full, r.canonicalFinal))
        return true;
    }
    return false;
  }

  bool isDirectory(const char* path) override {
    if (hasWildcard(path))
      return false;
    if (isRoot(path))
      return rootExists(path);
    // A device is found too, but without the directory bit (at 15h).
    Dos r = {0x4E00, 0, kHidden | kSystem | kDirectory, at(path)};
    return call(r) && (blurbitSearchRecord[0x15] & kDirectory);
  }

  // DOS's own full spelling of the path: the same directory however it is
  // typed (SUBST and JOIN drives, "." and "..").
  bool directoryIdentity(const char* path, DirectoryIdentity* identity) override {
    if (!isDirectory(path))
      return false;
    char full[128];
    return canonical(path, full) && identityOfText(full, identity);
  }

  // DOSBox's drives mounted on one host folder have TRUENAMEs of their
  // own (D:\X\ and E:\X\), and no DOS call tells that they are one
  // folder; a file does.  On one drive TRUENAME tells (SUBST and JOIN
  // resolved), and nothing is made.
  bool sameFolderByProbe(const char* a, const char* b) override {
    char fullA[128], fullB[128];
    if (!canonical(a, fullA) || !canonical(b, fullB) ||
        (fullA[1] == ':' && fullB[1] == ':' && fullA[0] == fullB[0]))
      return false;
    // A temporary file in `a`, which a Ctrl-C removes as it does a new
    // DESCRIPT.ION, looked for under its name in `b` (kept in `displaced`).
    // One folder when `b` shows it while it is there, and no longer once
    // it is removed: a file of that name that `b` had of its own stays.
    Replacement& r = g_replacements[kReplacements - 1];  // none is in hand now
    if (r.stage != kUnused || !inFolder(a, r.final) || !inFolder(b, r.displaced) ||
        !createTemporary(r, 0))
      return false;
    r.stage = kWriting;
    strcpy(r.displaced + (leafOf(r.displaced) - r.displaced), leafOf(r.temporary));
    bool seen = attributesOf(r.displaced) >= 0;
    undo(r);
    return seen && attributesOf(r.displaced) < 0;
  }

  bool findName(const char* path, char* spelling, int size) override {
    if (hasWildcard(path))
      return false;
    IndexAnswer known = lookUpIndexed(path, spelling, size);
    if (known == kIndexPresent)
      return true;
    if (known == kIndexAbsent)
      return Host::findName(path, spelling, size);  // one being written
    // The directory search leaves the name as the disk spells it at 1Eh.
    Dos r = {0x4E00, 0, kHidden | kSystem | kDirectory, at(path)};
    if (!call(r))
      return Host::findName(path, spelling, size);  // one being written
    const char* found = reinterpret_cast<const char*>(blurbitSearchRecord + 0x1E);
    size_t length = strlen(found);
    if (length >= static_cast<size_t>(size))
      return false;
    memcpy(spelling, found, length + 1);
    return true;
  }

  int setHidden(const char* path) override {
    Dos r = {0x4301, 0, kHidden, at(path)};
    return call(r) ? 0 : 1;
  }

  int fileSize(const char* path, long long* size) override {
    if (hasWildcard(path))
      return 1;
    // Hidden and system files are found too.
    Dos r = {0x4E00, 0, kHidden | kSystem, at(path)};
    if (!call(r))
      return 1;
    const unsigned char* s = blurbitSearchRecord + 0x1A;
    *size = static_cast<long long>(s[0] | (s[1] << 8) |
                                   (static_cast<unsigned long>(s[2] | (s[3] << 8)) << 16));
    return 0;
  }

  int deleteFile(const char* path) override {
    return removeFile(path) ? 0 : 1;
  }

  bool isReadOnly(const char* path) override {
    if (hasWildcard(path))
      return false;
    // As openReplacement judges it: a file, not a directory, with the
    // read-only attribute.
    long attributes = attributesOf(path);
    return attributes >= 0 && !(attributes & kDirectory) && (attributes & kReadOnly);
  }

  int openForReading(const char* path) override {
    int slot = freeSlot();
    if (slot < 0)
      return -1;
    // Read-only access, sharing denied to nobody.
    Dos r = {0x3D40, 0, 0, at(path)};
    if (call(r)) {
      g_slots[slot] = {kFile, r.ax};
      return slot;
    }
    long attributes = attributesOf(path);
    if (attributes < 0 || !(attributes & kDirectory))
      return -1;
    g_slots[slot] = {kFolder, 0};
    return slot;
  }

  int openReplacement(const char* path) override {
    size_t length = strlen(path);
    const char* leaf = leafOf(path);
    if (length == 0 || length >= kNameRoom - 13 || !*leaf || hasWildcard(path))
      return -1;
    long old = attributesOf(path);
    // Read-only stays read-only: the sysop protected this file.
    if (old >= 0 && (old & (kDirectory | kReadOnly)))
      return -1;
    int slot = freeSlot();
    int index = 0;
    while (index < kReplacements && g_replacements[index].stage != kUnused)
      ++index;
    if (slot < 0 || index == kReplacements)
      return -1;
    Replacement& r = g_replacements[index];
    memcpy(r.final, path, length + 1);
    r.hadOld = old >= 0;
    if (!r.hadOld && !canonical(path, r.canonicalFinal))
      r.canonicalFinal[0] = '\0';
    // The new file is hidden from the start, whatever becomes of the run,
    // as it is at the end (hideFile makes it hidden alone): sameAsOld then
    // finds the attributes it ends with as this disk keeps them.
    if (!createTemporary(r, kHidden))
      return -1;
    r.stage = kWriting;
    g_slots[slot] = {kNew, static_cast<unsigned short>(index)};
    return slot;
  }

  int finishReplacement(int handle, bool keep) override {
    Slot* s = slotAt(handle);
    if (!s || s->kind != kNew)
      return kReplaceNotWritten;
    Replacement& r = g_replacements[s->handle];
    s->kind = kFree;
    if (!keep) {
      undo(r);
      return kReplaceDone;
    }
    // Where an old file is replaced, the new one is on the disk before the
    // old one goes, so that a crash leaves one of them whole.  A first
    // DESCRIPT.ION needs no commit: a crash can lose only what the next run
    // writes again.
    bool oldThere = attributesOf(r.final) >= 0;
    // A new file that comes out as the old one is thrown away: the old one
    // stays as it was, its time too, with no commit.
    if (oldThere && sameAsOld(r)) {
      undo(r);
      return kReplaceDone;
    }
    if (oldThere && !commitDos(r.handle)) {
      undo(r);
      return kReplaceNotWritten;
    }
    // The handle counts as open until DOS has closed it: a Ctrl-C seen
    // during the close then closes it before the temporary file is
    // deleted, which SHARE refuses for an open file.  A failed close may
    // mean the new contents never reached the disk.
    bool closed = closeDos(r.handle);
    r.open = false;
    if (!closed) {
      undo(r);
      return kReplaceNotWritten;
    }
    // From here on the new file is whole: what fails is its taking the
    // old one's place (the old one open elsewhere, a name that another
    // node has taken meanwhile).
    if (oldThere && !displaceOld(r)) {
      undo(r);
      return kReplaceNotPlaced;
    }
    if (!renameFile(r.temporary, r.final)) {
      undo(r);  // the temporary file goes, the old file gets its name back
      return kReplaceNotPlaced;
    }
    r.stage = oldThere ? kPlaced : kUnused;
    undo(r);  // the old file goes
    return kReplaceDone;
  }

  long readHandle(int handle, void* buffer, long count) override {
    long dos = dosHandle(handle);
    if (dos < 0 || count < 0)
      return -1;
    return transfer(0x3F, static_cast<unsigned short>(dos), buffer, count);
  }

  long writeHandle(int handle, const void* buffer, long count) override {
    long dos = dosHandle(handle);
    if (dos < 0 || count < 0)
      return -1;
    return writeAll(static_cast<unsigned short>(dos), buffer, count);
  }

  int seekHandle(int handle, unsigned long long offset) override {
    long dos = dosHandle(handle);
    // DOS positions are 32 bits: a farther one is refused, never cut.
    if (dos < 0 || offset > 0xFFFFFFFFULL)
      return 1;
    return seekDos(static_cast<unsigned short>(dos), 0, static_cast<unsigned long>(offset)) < 0
               ? 1
               : 0;
  }

  int handleAtEnd(int handle) override {
    long dos = dosHandle(handle);
    if (dos < 0)
      return -1;
    unsigned short h = static_cast<unsigned short>(dos);
    bool ok;
    if (deviceInformation(h, &ok) & kDevice)
      return ok ? 0 : -1;
    long position = seekDos(h, 1, 0);
    long size = seekDos(h, 2, 0);
    if (position < 0 || size < 0 || seekDos(h, 0, static_cast<unsigned long>(position)) < 0)
      return -1;
    return position >= size ? 1 : 0;
  }

  bool handleIsFile(int handle) override {
    long dos = dosHandle(handle);
    if (dos < 0)
      return false;
    bool ok;
    unsigned short information = deviceInformation(static_cast<unsigned short>(dos), &ok);
    return ok && !(information & kDevice);
  }

  int closeHandle(int handle) override {
    Slot* s = slotAt(handle);
    if (!s)
      return 1;
    if (s->kind == kNew)
      return finishReplacement(handle, false) == 0 ? 0 : 1;
    bool closed = s->kind == kFolder || closeDos(s->handle);
    s->kind = kFree;
    return closed ? 0 : 1;
  }

  long writeStandardOutput(const void* buffer, long count) override {
    g_writingOutput = true;
    long wrote = writeAll(1, buffer, count);
    g_writingOutput = false;
    if (g_breakPending)
      stopAfterBreak(false);  // the block is out: nothing is left to write
    return wrote;
  }

  bool standardOutputIsConsole() override {
    if (!consoleKnown_) {
      bool ok;
      unsigned short information = deviceInformation(1, &ok);
      console_ = ok && (information & kDevice) && (information & kConsoleOutput);
      consoleKnown_ = true;
    }
    return console_;
  }

  // COMMAND.COM, TYPE and every DOS editor expect CR LF.
  bool consoleLineEndIsCrLf() override {
    return true;
  }

  // What the index holds of the area's directory goes.
  void areaFinished() override {
    forgetDirectoryIndex();
  }

#if defined(BLURBIT_DOS_UNPACKERS)
  // The sysop's unpackers (unpackers-dos.h); the tools' build alone holds
  // them (the program's code segment has no room for /a yet).
  int findUnpacker(const char* program) override { return findDosUnpacker(program); }
  int openUnpackFolder(const char* archive) override { return openDosUnpackFolder(archive); }
  UnpackerRun runUnpacker(const UnpackerCommand& command, const char* member, int,
                          char* buffer, int size) override {
    return runDosUnpacker(command, member, buffer, size);
  }
  void closeUnpackFolder() override { closeDosUnpackFolder(); }
#endif

  void exitProcess(int status) override {
#if defined(BLURBIT_COUNT_DOS_CALLS)
    sayDosCalls();
#endif
    farEnd();  // the far room goes back to DOS first
    Dos r = {static_cast<unsigned short>(0x4C00 | (status & 0xFF)), 0, 0, 0};
    call(r);
  }

 private:
  // A count of 0 would cut the file at its position: nothing is written.
  // A short count is a failure: DOS reports a full disk that way, with
  // carry clear, for a DESCRIPT.ION and for standard output redirected to
  // a log file alike.
  static long writeAll(unsigned short handle, const void* buffer, long count) {
    if (count == 0)
      return 0;
    long done = transfer(0x40, handle, const_cast<void*>(buffer), count);
    return done == count ? count : -1;
  }

  bool consoleKnown_ = false;
  bool console_ = false;
};

DosHost g_host;

// The run ends at a break.  Once it is ending, a second break changes
// nothing.
void stopAfterBreak(bool writeOutReport) {
  g_stopping = true;
#if defined(BLURBIT_DOS_UNPACKERS)
  stopDosUnpacker();
#endif
  for (Replacement& r : g_replacements)
    undo(r);
  if (writeOutReport)
    flushText(standardOutput());
  g_host.exitProcess(kBreakStatus);
}

#if defined(BLURBIT_COUNT_DOS_CALLS)
// Appends `n` in decimal at text[*end].
void appendNumber(char* text, size_t* end, unsigned long n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (count > 0)
    text[(*end)++] = digits[--count];
}

// The count, in the counting test build: a line of its own after the run's
// output, this write included.
void sayDosCalls() {
  ++g_dosCalls[0x40];
  unsigned long total = 0;
  for (unsigned long n : g_dosCalls)
    total += n;
  char text[96] = "\r\nint 21h calls: ";
  size_t end = strlen(text);
  appendNumber(text, &end, total);
  strcpy(text + end, " (4Eh find-first ");
  end = strlen(text);
  appendNumber(text, &end, g_dosCalls[0x4E]);
  strcpy(text + end, ", 4Fh find-next ");
  end = strlen(text);
  appendNumber(text, &end, g_dosCalls[0x4F]);
  strcpy(text + end, ")\r\n");
  end = strlen(text);
  Dos r = {0x4000, 1, static_cast<unsigned short>(end), at(text)};
  asm volatile("int $0x21" : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx) : : "memory", "cc");
}
#endif

}  // namespace

#if defined(BLURBIT_COUNT_DOS_CALLS)
unsigned long g_dosCalls[256];
#endif

Host* systemHost() {
  return &g_host;
}

// A first DESCRIPT.ION of `name` being written, which pathExists() finds
// though the directory did not hold it when it was read.
bool writingFirstNamed(const char* name) {
  for (Replacement& r : g_replacements)
    if (r.stage == kWriting && !r.hadOld && sameText(name, leafOf(r.final)))
      return true;
  return false;
}

// Called from the int 23h entry of the start-up code, on the program's own
// stack and data segment.
// Returns (and DOS goes on with its call) only when the break is to wait.
void blurbitStopOnBreak() {
  if (g_stopping)
    return;
  if (g_writingOutput) {
    g_breakPending = true;
    return;
  }
  stopAfterBreak(true);
}
