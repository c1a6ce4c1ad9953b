#include "platform/directory_listing-dos.h"

#include <stdint.h>
#include <string.h>

#include "platform/directory_search-dos.h"
#include "platform/far_memory.h"
#include "platform/far_reach-dos.h"

namespace {

// An 8.3 name with its terminator, as a search record holds it, and a byte
// more, so that names are swapped a word at a time.
const int kNameBytes = 13;
const unsigned kNameRoom = 14;
typedef __attribute__((address_space(257))) uint16_t FarWord;

enum Mode : uint8_t {
  kSearchFirst,  // in the room of one name: none given yet
  kSearchAfter,  // in the room of one name: `last` was given
  kInRoom,       // the names are sorted in the far room
};

// What a level keeps in its DirectoryListing (16 bytes).
struct DosListing {
  union {
    // The names' block: where it starts (in two halves, which keep the
    // state small), how many names it holds, and the next one to give.
    struct {
      uint16_t start[2];
      uint16_t count;
      uint16_t next;
    } room;
    char last[kNameBytes];  // searching: the name given last
  };
  Mode mode;
};

DosListing& stateOf(DirectoryListing* listing) {
  static_assert(sizeof(DosListing) <= sizeof listing->state, "a listing's state is too small");
  return *reinterpret_cast<DosListing*>(listing->state);
}

FarBlock blockOf(const DosListing& l) {
  return {static_cast<uint32_t>(l.room.start[0]) | static_cast<uint32_t>(l.room.start[1]) << 16,
          static_cast<uint32_t>(l.room.count) * kNameRoom};
}

// "DIR\*.*" for `directory` (with its backslash); false when it is too long.
bool patternFor(const char* directory, char* pattern) {
  size_t length = strlen(directory);
  if (length + 4 > static_cast<size_t>(kPathSize + 3))
    return false;
  memcpy(pattern, directory, length);
  memcpy(pattern + length, "*.*", 4);
  return true;
}

// A subdirectory's entry, not "." or "..".
bool isSubdirectory(const unsigned char* record) {
  const char* name = reinterpret_cast<const char*>(record + kSearchName);
  return (record[kSearchAttributes] & kSearchDirectory) &&
         !(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')));
}

// A search found something, or found a directory with nothing in it (an
// empty root has not even "."); anything else, such as a path that is not
// there, is a directory that can't be read.
bool searched(unsigned short error) {
  return error == 0 || error == kSearchNoMore || error == kSearchNoFile;
}

// --- the names in the far room

struct Reading {
  FarBlock block;
  unsigned count;
  unsigned capacity;
  bool tooMany;
};

bool keepName(const unsigned char* record, void* context) {
  if (!isSubdirectory(record))
    return true;
  Reading& r = *static_cast<Reading*>(context);
  if (r.count == r.capacity) {
    r.tooMany = true;
    return false;
  }
  FarByte* to = farReach(r.block) + r.count * kNameRoom;
  for (int i = 0; i < kNameBytes; ++i)
    to[i] = record[kSearchName + i];
  ++r.count;
  return true;
}

FarByte* nameAt(FarByte* names, unsigned n) {
  return names + n * kNameRoom;
}

// Byte order, as strcmp has it, of names `a` and `b`.
__attribute__((noinline)) bool comesBefore(FarByte* names, unsigned a, unsigned b) {
  const FarByte* x = nameAt(names, a);
  const FarByte* y = nameAt(names, b);
  for (;; ++x, ++y) {
    if (*x != *y)
      return *x < *y;
    if (!*x)
      return false;
  }
}

__attribute__((noinline)) void swapNames(FarByte* names, unsigned a, unsigned b) {
  FarWord* x = reinterpret_cast<FarWord*>(nameAt(names, a));
  FarWord* y = reinterpret_cast<FarWord*>(nameAt(names, b));
  for (unsigned i = 0; i < kNameRoom / 2; ++i) {
    uint16_t kept = x[i];
    x[i] = y[i];
    y[i] = kept;
  }
}

// The heap of the first `count` names below `root` put in order again.
void siftDown(FarByte* names, unsigned root, unsigned count) {
  for (unsigned child; (child = 2 * root + 1) < count; root = child) {
    if (child + 1 < count && comesBefore(names, child, child + 1))
      ++child;
    if (!comesBefore(names, root, child))
      return;
    swapNames(names, root, child);
  }
}

// A heap sort: in place, and n log n however the directory has them.
void sortNames(const FarBlock& block, unsigned count) {
  FarByte* names = farReach(block);
  for (unsigned i = count / 2; i-- > 0;)
    siftDown(names, i, count);
  for (unsigned end = count; end-- > 1;) {
    swapNames(names, 0, end);
    siftDown(names, 0, end);
  }
}

// What reading a level into the room came to.
enum ReadResult {
  kReadIntoRoom,
  kReadTooMany,  // more than the room holds: the level is left to search
  kReadNot,      // the directory can't be read
};

// Reads the subdirectories of `pattern` into the room and sorts them.
ReadResult readIntoRoom(const char* pattern, DosListing& l) {
  uint32_t mark = farMark();
  uint32_t free = farFree() / kNameRoom;
  Reading r = {{0, 0}, 0, free < kMostListedInRoom ? static_cast<unsigned>(free) : kMostListedInRoom,
               false};
  if (!farTake(r.capacity * kNameRoom, &r.block))
    r.capacity = 0;
  unsigned short error = searchDirectory(pattern, keepName, &r);
  if (!searched(error) || r.tooMany) {
    farRelease(mark);
    return r.tooMany ? kReadTooMany : kReadNot;
  }
  // What the names leave of the block goes back.
  farRelease(mark + r.count * kNameRoom);
  if (r.count > 1)
    sortNames(r.block, r.count);
  l.room.start[0] = static_cast<uint16_t>(mark);
  l.room.start[1] = static_cast<uint16_t>(mark >> 16);
  l.room.count = static_cast<uint16_t>(r.count);
  l.room.next = 0;
  l.mode = kInRoom;
  return kReadIntoRoom;
}

// --- in the room of one name

struct After {
  const char* after;  // nullptr: any name
  char* best;
  bool found;
};

// Keeps the name that comes first after `after`.
bool considerName(const unsigned char* record, void* context) {
  After& a = *static_cast<After*>(context);
  const char* name = reinterpret_cast<const char*>(record + kSearchName);
  if (isSubdirectory(record) && (!a.after || strcmp(name, a.after) > 0) &&
      (!a.found || strcmp(name, a.best) < 0)) {
    strcpy(a.best, name);
    a.found = true;
  }
  return true;
}

}  // namespace

int openDosListing(const char* directory, DirectoryListing* listing) {
  DosListing& l = stateOf(listing);
  l.mode = kSearchFirst;
  char pattern[kPathSize + 3];
  return patternFor(directory, pattern) && readIntoRoom(pattern, l) != kReadNot
             ? kListingOpen
             : kListingUnreadable;
}

int nextDosListed(const char* directory, DirectoryListing* listing, char* name) {
  DosListing& l = stateOf(listing);
  if (l.mode == kInRoom) {
    if (l.room.next == l.room.count)
      return kListingDone;
    const FarByte* from = nameAt(farReach(blockOf(l)), l.room.next++);
    int i = 0;
    for (; i < kNameBytes - 1 && from[i]; ++i)
      name[i] = static_cast<char>(from[i]);
    name[i] = '\0';
    return kListedDirectory;
  }
  char pattern[kPathSize + 3];
  char found[kNameBytes];
  After next = {l.mode == kSearchAfter ? l.last : nullptr, found, false};
  if (!patternFor(directory, pattern) || !searched(searchDirectory(pattern, considerName, &next)) ||
      !next.found)
    return kListingDone;
  strcpy(l.last, found);
  l.mode = kSearchAfter;
  strcpy(name, found);
  return kListedDirectory;
}

void closeDosListing(DirectoryListing* listing) {
  DosListing& l = stateOf(listing);
  if (l.mode == kInRoom)
    farRelease(blockOf(l).start);
  l.mode = kSearchFirst;
}

bool dosListingInRoom(const DirectoryListing* listing) {
  return reinterpret_cast<const DosListing*>(listing->state)->mode == kInRoom;
}
