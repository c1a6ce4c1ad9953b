#include "convert/old_descriptions.h"

#include <string.h>

#include "convert/code_page.h"

namespace {

const char kCtrlD = '\x04';
const char kCtrlZ = '\x1A';

char folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

const uint32_t kHashStart = 2166136261u;  // FNV-1a

uint32_t hashed(uint32_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(folded(c))) * 16777619u;
}

uint32_t foldedHash(const char* name, int length) {
  uint32_t hash = kHashStart;
  for (int i = 0; i < length; ++i)
    hash = hashed(hash, name[i]);
  return hash;
}

// The bytes of a name as it reads in UTF-8, one at a time, converted as
// they come: no buffer for a name of up to 254 characters.
struct Utf8Bytes {
  TextSpan name;
  const unsigned char* table;
  int at = 0;    // in `name`
  int part = 0;  // in the UTF-8 of name[at]

  // False at the end.
  bool next(char* c) {
    if (at == name.length)
      return false;
    unsigned char byte = static_cast<unsigned char>(name.data[at]);
    if (byte < 0x80 || !table) {
      *c = static_cast<char>(byte);
      ++at;
      return true;
    }
    const unsigned char* utf8 = table + (byte - 0x80) * 3;
    *c = static_cast<char>(utf8[part]);
    if (++part == (utf8[0] >= 0xE0 ? 3 : 2)) {
      part = 0;
      ++at;
    }
    return true;
  }
};

uint32_t foldedHash(Utf8Bytes bytes, uint32_t* length) {
  uint32_t hash = kHashStart;
  *length = 0;
  for (char c; bytes.next(&c); ++*length)
    hash = hashed(hash, c);
  return hash;
}

bool sameFolded(const char* a, Utf8Bytes b) {
  for (char c; b.next(&c); ++a)
    if (folded(*a) != folded(c))
      return false;
  return true;
}

// The name at the start of a line: up to the closing quote of a quoted one,
// else up to the first blank.
void findName(const char* line, uint32_t length, OldEntry* entry) {
  if (length > 0 && line[0] == '"') {
    const char* close = static_cast<const char*>(memchr(line + 1, '"', length - 1));
    if (close) {
      entry->nameStart = 1;
      entry->nameLength = static_cast<uint32_t>(close - line - 1);
      return;
    }
  }
  uint32_t end = 0;
  while (end < length && line[end] != ' ' && line[end] != '\t')
    ++end;
  entry->nameStart = 0;
  entry->nameLength = end;
}

// Takes one line, [start, end) of old->text without its line end.
bool addLine(OldDescriptions* old, long start, long end) {
  if (end > start && old->text[end - 1] == '\r')
    --end;
  if (end == start)
    return true;  // an empty line describes nothing
  if (old->count == kOldEntries)
    return false;
  OldEntry& entry = old->entries[old->count];
  const char* line = old->text + start;
  entry.line = static_cast<uint32_t>(start);
  entry.length = static_cast<uint32_t>(end - start);
  findName(line, entry.length, &entry);
  if (entry.nameLength == 0)
    return true;  // no name, no file
  uint32_t nameEnd = entry.nameStart + entry.nameLength;
  const char* ctrlD = static_cast<const char*>(memchr(line + nameEnd, kCtrlD, entry.length - nameEnd));
  entry.extra = ctrlD ? static_cast<uint32_t>(ctrlD - line) : entry.length;
  entry.hash = foldedHash(line + entry.nameStart, entry.nameLength);
  entry.next = -1;
  entry.described = false;
  ++old->count;
  return true;
}

}  // namespace

bool indexOldDescriptions(OldDescriptions* old, long length) {
  old->count = 0;
  old->utf8 = length >= kUtf8MarkLength && memcmp(old->text, kUtf8Mark, kUtf8MarkLength) == 0;
  const char* ctrlZ = static_cast<const char*>(memchr(old->text, kCtrlZ, length));
  if (ctrlZ)
    length = ctrlZ - old->text;
  long start = old->utf8 ? kUtf8MarkLength : 0;
  while (start < length) {
    const char* feed = static_cast<const char*>(memchr(old->text + start, '\n', length - start));
    long end = feed ? feed - old->text : length;
    if (!addLine(old, start, end))
      return false;
    start = end + 1;
  }

  // A chain for each name, in a table at most half full.
  int32_t slots = oldSlotsFor(old->count);
  old->slotMask = slots - 1;
  for (int32_t i = 0; i < slots; ++i)
    old->slots[i] = -1;
  for (int32_t i = old->count - 1; i >= 0; --i) {
    OldEntry& entry = old->entries[i];
    int32_t* slot = &old->slots[entry.hash & old->slotMask];
    entry.next = *slot;
    *slot = i;
  }
  return true;
}

OldLoad loadOldDescriptions(const char* path, OldDescriptions* old) {
  old->count = 0;
  old->utf8 = false;
  if (!pathExists(path))
    return OldLoad::kNone;
  int handle = openShared(path);
  if (handle < 0)
    return OldLoad::kUnreadable;
  long length = 0;
  OldLoad result = OldLoad::kLoaded;
  for (;;) {
    if (length == kOldTextSize) {
      // Full: one byte more would not fit.
      char probe;
      long got = readBytes(handle, &probe, 1);
      if (got != 0)
        result = got < 0 ? OldLoad::kUnreadable : OldLoad::kTooLarge;
      break;
    }
    long got = readBytes(handle, old->text + length, kOldTextSize - length);
    if (got < 0)
      result = OldLoad::kUnreadable;
    if (got <= 0)
      break;
    length += got;
  }
  closeHandle(handle);
  if (result != OldLoad::kLoaded)
    return result;
  return indexOldDescriptions(old, length) ? OldLoad::kLoaded : OldLoad::kTooLarge;
}

const OldEntry* describeOld(OldDescriptions* old, TextSpan name, const unsigned char* utf8) {
  if (old->count == 0)
    return nullptr;
  Utf8Bytes bytes;
  bytes.name = name;
  bytes.table = utf8;
  uint32_t length;
  uint32_t hash = foldedHash(bytes, &length);
  const OldEntry* first = nullptr;
  for (int32_t i = old->slots[hash & old->slotMask]; i >= 0; i = old->entries[i].next) {
    OldEntry& entry = old->entries[i];
    if (entry.hash != hash || entry.nameLength != length ||
        !sameFolded(old->text + entry.line + entry.nameStart, bytes))
      continue;
    entry.described = true;
    if (!first)
      first = &entry;
  }
  return first;
}
