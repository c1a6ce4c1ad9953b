#include "platform/directory_index-dos.h"

#include <stdint.h>
#include <string.h>

#include "platform/directory_search-dos.h"
#include "platform/far_memory.h"

namespace {

// A name as the directory entry gives it ("README.TXT", 12 characters at
// most and a terminator), and the next name in its slot's chain.
struct IndexedName {
  char name[13];
  uint8_t unused;
  uint16_t next;  // kNoName at the chain's end
};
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
  uint32_t capacity;    // a power of two, or 0 when there is no room
  bool ready;           // `directory`'s names are read
  bool whole;           // every name of it is in the room
  uint32_t count;
  char directory[kDirectoryRoom];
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
bool sameFolded(const char* a, const char* b, int length) {
  const char* p = a;
  const char* q = b;
  unsigned count = static_cast<unsigned>(length);
  bool same = true;
  if (count)
    asm volatile("cld\n\trepe cmpsb" : "=@ccz"(same), "+S"(p), "+D"(q), "+c"(count) : : "memory");
  if (same)
    return true;
  for (int i = 0; i < length; ++i)
    if (upperCase(a[i]) != upperCase(b[i]))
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

// The name upper-cased into `name` (room for 13) when it is a plain 8.3
// name that a comparison judges as a find-first does; else false.
bool plainShortName(const char* leaf, char* name) {
  int length = 0;
  int base = -1;  // the length of the part before the dot
  for (; leaf[length]; ++length) {
    char c = leaf[length];
    if (length >= 12)
      return false;
    if (c == '.') {
      if (base >= 0 || length == 0)
        return false;
      base = length;
    } else if (!plainCharacter(c)) {
      return false;
    }
    name[length] = upperCase(c);
  }
  name[length] = '\0';
  if (length == 0)
    return false;
  if (base < 0)
    return length <= 8;
  int extension = length - base - 1;
  return base <= 8 && extension >= 1 && extension <= 3;
}

// DOS's own devices answer a find-first in every directory, with any
// extension ("NUL", "CON.TXT"): they are left to DOS, as before the index.
// (A device that a driver adds under another name is not known here.)
bool namesADevice(const char* name) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  size_t base = 0;
  while (name[base] && name[base] != '.')
    ++base;
  if (base == 4 && (memcmp(name, "COM", 3) == 0 || memcmp(name, "LPT", 3) == 0) &&
      name[3] >= '1' && name[3] <= '9')
    return true;
  for (const char* device : kDevices)
    if (strlen(device) == base && memcmp(name, device, base) == 0)
      return true;
  return false;
}

uint32_t hashOf(const char* name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (; *name; ++name)
    hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
  return hash;
}

uint16_t headOf(uint32_t slot) {
  uint16_t head;
  farGet(g_index.slots, slot * sizeof head, &head, sizeof head);
  return head;
}

void setHead(uint32_t slot, uint16_t head) {
  farPut(g_index.slots, slot * sizeof head, &head, sizeof head);
}

// Takes the room, once a run: from the top of the far room, so that what
// an area takes below it is never in the way.
bool haveRoom() {
  if (!g_index.roomTaken) {
    g_index.roomTaken = true;
    uint32_t room = farFree() / 4;
    uint32_t capacity = kMostNames;
    while (capacity > 16 && capacity * kBytesPerName > room)
      capacity /= 2;
    if (capacity * kBytesPerName <= room &&
        farTakeForRun(capacity * sizeof(IndexedName), &g_index.names) &&
        farTakeForRun(2 * capacity * sizeof(uint16_t), &g_index.slots))
      g_index.capacity = capacity;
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
  size_t length = strlen(name);
  if (length > 12)
    length = 12;
  memcpy(record.name, name, length);
  uint32_t slot = hashOf(record.name) & (2 * g_index.capacity - 1);
  record.next = headOf(slot);
  uint16_t number = static_cast<uint16_t>(g_index.count++);
  farPut(g_index.names, number * sizeof record, &record, sizeof record);
  setHead(slot, number);
  return true;
}

// Reads the names of `directory` (the text before a last name, `length`
// characters).  False when DOS could not read it.
bool readDirectory(const char* directory, int length) {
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

bool isDirectory(const char* text, const char* directory, int length) {
  return static_cast<int>(strlen(text)) == length && sameFolded(text, directory, length);
}

}  // namespace

IndexAnswer lookUpIndexed(const char* path, char* spelling, int size) {
  const char* leaf = leafOf(path);
  int length = static_cast<int>(leaf - path);
  char name[13];
  if (length >= kDirectoryRoom - 4 || !plainShortName(leaf, name) || namesADevice(name))
    return kIndexUnknown;
  if (!g_index.ready || !isDirectory(g_index.directory, path, length)) {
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
  uint32_t slot = hashOf(name) & (2 * g_index.capacity - 1);
  for (uint16_t n = headOf(slot); n != kNoName;) {
    IndexedName record;
    farGet(g_index.names, n * sizeof record, &record, sizeof record);
    if (strcmp(record.name, name) == 0) {
      if (spelling) {
        size_t spelt = strlen(record.name);
        if (spelt >= static_cast<size_t>(size))
          return kIndexUnknown;
        memcpy(spelling, record.name, spelt + 1);
      }
      return kIndexPresent;
    }
    n = record.next;
  }
  return g_index.whole ? kIndexAbsent : kIndexUnknown;
}

void forgetDirectoryIndex() {
  g_index.ready = false;
  g_index.asked[0] = '\0';
}
