#include "platform/directory_index-dos.h"

#include <stdint.h>
#include <string.h>

#include "platform/directory_search-dos.h"
#include "platform/far_memory.h"
#include "platform/far_reach-dos.h"
#include "platform/platform.h"

namespace {

// A name as the directory entry gives it ("README.TXT", 12 characters at
// most), zero to its 14th byte, so that two names compare as seven words;
// and the next name in its slot's chain.  16 bytes: a record is a
// paragraph of the far room, reached in place (far_reach-dos.h).
struct IndexedName {
  char name[14];
  uint16_t next;  // kNoName at the chain's end
};
const int kNameWords = 7;
typedef __attribute__((address_space(257))) uint16_t FarWord;
const uint16_t kNoName = 0xFFFF;

// Up to 4,096 names, and a chain head for every two of them: 80 KiB of the
// far room, or what a quarter of it holds when that is less.
const uint32_t kMostNames = 4096;
const uint32_t kBytesPerName = sizeof(IndexedName) + 2 * sizeof(uint16_t);

// The text before a path's last name ("C:\BBS\FILES\"), with room for the
// "*.*" of the search.
const int kDirectoryRoom = 80 + 4;

struct Index {
  bool roomTaken;
  FarBlock names;       // `capacity` IndexedName records
  FarBlock slots;       // 2 * `capacity` chain heads
  uint16_t capacity;    // a power of two, or 0 when there is no room
  // The paragraphs where `names` and `slots` start, in FS's terms.
  unsigned short namesSegment;
  unsigned short slotsSegment;
  bool ready;           // `directory`'s names are read
  bool whole;           // every name of it is in the room
  uint16_t count;
  char directory[kDirectoryRoom];
  int directoryLength;
  // The directory of the last test that the index did not answer: a
  // second test in a row about it has its names read.
  char asked[kDirectoryRoom];
};
Index g_index;

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The same `length` bytes, or the same but for the case of a to z.  The
// paths of one area's tests share the directory's text, so that the first,
// one repe cmpsb, nearly always answers.
bool sameBytes(const char* a, const char* b, int length) {
  unsigned count = static_cast<unsigned>(length);
  bool same = true;
  if (count)
    asm volatile("cld\n\trepe cmpsb" : "=@ccz"(same), "+S"(a), "+D"(b), "+c"(count) : : "memory");
  return same;
}

__attribute__((minsize)) bool sameFolded(const char* a, const char* b, int length) {
  if (sameBytes(a, b, length))
    return true;
  for (; length > 0; --length)
    if (upperCase(*a++) != upperCase(*b++))
      return false;
  return true;
}

// The characters that a short name holds as they are, which a find-first
// compares as a plain comparison does once a to z are upper case: letters,
// digits and !#$%&'()-@^_`{}~, by bits of their codes below 128.
const uint32_t kPlainCharacters[4] = {
    0x00000000u,   // control characters
    0x03FF23FAu,   // ! # $ % & ' ( ) - 0-9
    0xC7FFFFFFu,   // @ A-Z ^ _
    0x6FFFFFFFu,   // ` a-z { } ~
};

bool plainCharacter(char c) {
  unsigned char code = static_cast<unsigned char>(c);
  return code < 128 && (kPlainCharacters[code >> 5] >> (code & 31) & 1);
}

// A name's hash, as the name is read: 16 bits are enough for a table of
// 8,192 slots, and cost no 32-bit multiply a byte.
uint16_t hashed(uint16_t hash, char c) {
  return static_cast<uint16_t>(hash * 33 + static_cast<unsigned char>(c));
}

// DOS's own devices answer a find-first in every directory, with any
// extension ("NUL", "CON.TXT"): they are left to DOS, as before the index.
// (A device that a driver adds under another name is not known here.)
// Most names are told by the length of their `base` alone.
bool namesADevice(const char* name, int base) {
  // Three letters each, the last two with a digit after them (one text
  // with the list's own device check).
  const char* devices = "CONPRNAUXNULCOMLPT";
  if (base == 6)
    return memcmp(name, "CLOCK$", 6) == 0;
  int first = 0, end = 12;  // CON to NUL
  if (base == 4) {
    if (name[3] < '1' || name[3] > '9')
      return false;
    first = 12, end = 18;  // COM1 to LPT9
  } else if (base != 3) {
    return false;
  }
  for (int at = first; at < end; at += 3)
    if (memcmp(name, devices + at, 3) == 0)
      return true;
  return false;
}

// `name` (room for 14: at most 12 characters, zero to its end) upper-cased
// in place and its hash into `hash`, when it is a plain 8.3 name that a
// comparison judges as a find-first does, and no device's; else false.
// One pass, in which upper-case letters and digits, nearly every character
// of a list's names, take the short way: no store, and no test of the
// length, since the zeros end the name by the 13th byte.
// Built for size, which here also keeps the name in a register through the
// loop: some 45 instructions fewer a name than at -Os.
__attribute__((minsize)) bool plainShortName(char* name, uint16_t* hash) {
  int dot = -1;
  uint16_t h = 0;
  int length = 0;
  for (;; ++length) {
    unsigned char c = static_cast<unsigned char>(name[length]);
    if (static_cast<unsigned char>(c - 'A') >= 26 && static_cast<unsigned char>(c - '0') >= 10) {
      if (!c)
        break;
      if (c == '.') {
        if (dot >= 0 || length == 0)
          return false;
        dot = length;
      } else if (!plainCharacter(static_cast<char>(c))) {
        return false;
      } else {
        c = static_cast<unsigned char>(upperCase(static_cast<char>(c)));
        name[length] = static_cast<char>(c);
      }
    }
    h = hashed(h, static_cast<char>(c));
  }
  *hash = h;
  int base = dot < 0 ? length : dot;
  int extension = dot < 0 ? 0 : length - dot - 1;
  return length > 0 && base <= 8 && (dot < 0 || (extension >= 1 && extension <= 3)) &&
         !namesADevice(name, base);
}

// Every test reaches a chain head and a name or two: FS is set from the
// paragraphs taken once with the room, a record being a paragraph on from
// its block's, with no call and no 32-bit sum.
void setFs(unsigned short segment) {
  asm volatile("movw %w0, %%fs" : : "r"(segment) : "memory");
}

unsigned short paragraphOf(const FarBlock& block) {
  farReach(block);
  unsigned short segment;
  asm volatile("movw %%fs, %w0" : "=r"(segment) : : "memory");
  return segment;
}

// The chain head of `slot`, in place.
FarWord* headAt(uint16_t slot) {
  setFs(g_index.slotsSegment);
  return reinterpret_cast<FarWord*>(static_cast<uintptr_t>(g_index.slots.start & 15) + slot * 2u);
}

// Name `n`, in place.
FarWord* nameAt(uint16_t n) {
  setFs(static_cast<unsigned short>(g_index.namesSegment + n));
  return reinterpret_cast<FarWord*>(static_cast<uintptr_t>(g_index.names.start & 15));
}

uint16_t slotOf(uint16_t hash) {
  return static_cast<uint16_t>(hash & (2u * g_index.capacity - 1));
}

// Takes the room, once a run: from the top of the far room, so that what
// an area takes below it is never in the way.
__attribute__((minsize)) bool haveRoom() {
  if (!g_index.roomTaken) {
    g_index.roomTaken = true;
    uint32_t room = farFree() / 4;
    uint32_t capacity = kMostNames;
    while (capacity > 16 && capacity * kBytesPerName > room)
      capacity /= 2;
    if (capacity * kBytesPerName <= room &&
        farTakeForRun(capacity * sizeof(IndexedName), &g_index.names) &&
        farTakeForRun(2 * capacity * sizeof(uint16_t), &g_index.slots)) {
      g_index.capacity = static_cast<uint16_t>(capacity);
      g_index.namesSegment = paragraphOf(g_index.names);
      g_index.slotsSegment = paragraphOf(g_index.slots);
    }
  }
  return g_index.capacity != 0;
}

// Keeps the name of a directory's entry, until the room is full.
bool addName(const unsigned char* entry, void*) {
  if (g_index.count == g_index.capacity) {
    g_index.whole = false;
    return false;
  }
  const char* name = reinterpret_cast<const char*>(entry + kSearchName);
  IndexedName record;
  memset(&record, 0, sizeof record);
  uint16_t hash = 0;
  for (int i = 0; i < 12 && name[i]; ++i)
    hash = hashed(hash, record.name[i] = name[i]);
  FarWord* head = headAt(slotOf(hash));
  record.next = *head;
  uint16_t number = static_cast<uint16_t>(g_index.count++);
  *head = number;
  farPut(g_index.names, number * sizeof record, &record, sizeof record);
  return true;
}

// Reads the names of `directory` (the text before a last name, `length`
// characters).  False when DOS could not read it.
__attribute__((minsize)) bool readDirectory(const char* directory, int length) {
  g_index.ready = false;
  g_index.count = 0;
  g_index.whole = true;
  uint16_t none[64];
  memset(none, 0xFF, sizeof none);
  for (uint32_t at = 0; at < g_index.slots.size; at += sizeof none) {
    uint32_t left = g_index.slots.size - at;
    farPut(g_index.slots, at, none, left < sizeof none ? left : sizeof none);
  }
  char pattern[kDirectoryRoom];
  memcpy(pattern, directory, static_cast<size_t>(length));
  memcpy(pattern + length, "*.*", 4);

  unsigned short error = searchDirectory(pattern, addName, nullptr);
  // No file, no more files, or no such path: nothing of that directory
  // exists.  Any other failure (a drive not ready) leaves it to DOS.  A
  // directory that holds more than the room is read no further.
  if (g_index.whole && error != kSearchNoFile && error != kSearchNoPath && error != kSearchNoMore)
    return false;
  memcpy(g_index.directory, directory, static_cast<size_t>(length));
  g_index.directory[length] = '\0';
  g_index.directoryLength = length;
  g_index.ready = true;
  return true;
}

// Where the last name of a path starts: after its last backslash or slash,
// or after the drive of "C:name".  Looked for from the end: a name is
// short, its directory's text may not be.
const char* leafOf(const char* path) {
  const char* end = path + strlen(path);
  for (const char* p = end; p > path; --p)
    if (p[-1] == '\\' || p[-1] == '/')
      return p;
  return path[0] && path[1] == ':' ? path + 2 : path;
}

// The index's answer for a plain short name, zero-padded to its seven
// words, of the directory read; its spelling copied out where asked.
// The seven words of a name against record `n`'s, in one repe cmpsw with
// ES on the record's paragraph.
bool sameName(const uint16_t* words, uint16_t n) {
  unsigned short segment = static_cast<unsigned short>(g_index.namesSegment + n);
  uintptr_t record = static_cast<uintptr_t>(g_index.names.start & 15);
  unsigned count = kNameWords;
  bool same;
  asm volatile("pushw %%es\n\tmovw %w[segment], %%es\n\tcld\n\trepe cmpsw\n\tpopw %%es"
               : "=@ccz"(same), "+S"(words), "+D"(record), "+c"(count)
               : [segment] "r"(segment)
               : "memory");
  return same;
}

IndexAnswer lookUpName(const uint16_t* words, uint16_t hash, char* spelling, int size) {
  for (uint16_t n = *headAt(slotOf(hash)); n != kNoName;) {
    if (sameName(words, n)) {
      if (spelling) {
        const char* text = reinterpret_cast<const char*>(words);
        size_t spelt = strlen(text);
        if (spelt >= static_cast<size_t>(size))
          return kIndexUnknown;
        memcpy(spelling, text, spelt + 1);
      }
      return kIndexPresent;
    }
    n = nameAt(n)[kNameWords];
  }
  return g_index.whole ? kIndexAbsent : kIndexUnknown;
}

bool isDirectory(const char* text, const char* directory, int length) {
  return static_cast<int>(strlen(text)) == length && sameFolded(text, directory, length);
}

}  // namespace

// Built for size: no slower, and smaller.
__attribute__((minsize)) IndexAnswer lookUpIndexed(const char* path, char* spelling, int size) {
  union {
    char text[sizeof(IndexedName::name)];
    uint16_t words[kNameWords];
  } name;
  memset(name.text, 0, sizeof name.text);
  uint16_t hash;
  // (The list's names, nearly every test, come by knownInDirectory.)
  const char* leaf = leafOf(path);
  int length = static_cast<int>(leaf - path);
  size_t leafLength = strlen(leaf);
  if (length >= kDirectoryRoom - 4 || leafLength > 12)
    return kIndexUnknown;
  memcpy(name.text, leaf, leafLength);
  if (!plainShortName(name.text, &hash))
    return kIndexUnknown;
  if (!g_index.ready || length != g_index.directoryLength ||
      !sameFolded(g_index.directory, path, length)) {
    // The first test about a directory goes to DOS; the second in a row
    // reads it.
    if (!isDirectory(g_index.asked, path, length)) {
      memcpy(g_index.asked, path, static_cast<size_t>(length));
      g_index.asked[length] = '\0';
      return kIndexUnknown;
    }
    if (!haveRoom() || !readDirectory(path, length))
      return kIndexUnknown;
  }
  return lookUpName(name.words, hash, spelling, size);
}

// The list's names are tested in the area's directory, the one read last
// nearly always: a name given by its text alone is looked up without its
// path made, in the same one pass over its characters.
__attribute__((minsize)) int knownInDirectory(const char* directory, TextSpan leaf) {
  int directoryLength = g_index.directoryLength;
  int length = leaf.length;
  // The whole path fits in kPathSize (80) as the path made would.
  if (!g_index.ready || static_cast<unsigned>(length) > 12 || directoryLength + length > 79 ||
      !sameBytes(g_index.directory, directory, directoryLength + 1))
    return -1;
  union {
    char text[sizeof(IndexedName::name)];
    uint16_t words[kNameWords];
  } name;
  memcpy(name.text, leaf.data, static_cast<size_t>(length));
  memset(name.text + length, 0, static_cast<size_t>(sizeof name.text - length));
  uint16_t hash;
  if (!plainShortName(name.text, &hash))
    return -1;
  IndexAnswer answer = lookUpName(name.words, hash, nullptr, 0);
  if (answer != kIndexAbsent)
    return answer == kIndexPresent ? 1 : -1;
  return writingFirstNamed(name.text) ? -1 : 0;
}

void forgetDirectoryIndex() {
  g_index.ready = false;
  g_index.asked[0] = '\0';
}
