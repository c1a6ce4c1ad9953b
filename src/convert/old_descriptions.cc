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

// The length of the data before the Ctrl-Z that ends it: the first of the
// Ctrl-Zs, CRs and LFs that close the file, if a Ctrl-Z is among them.  A
// Ctrl-Z with anything else after it (in another program's data after an
// entry's Ctrl-D) ends nothing.
long dataLength(const char* text, long length) {
  long end = length;
  long ctrlZ = -1;
  while (end > 0 && (text[end - 1] == kCtrlZ || text[end - 1] == '\r' || text[end - 1] == '\n')) {
    --end;
    if (text[end] == kCtrlZ)
      ctrlZ = end;
  }
  return ctrlZ >= 0 ? ctrlZ : length;
}

// The two names are the same regardless of case.
bool sameName(const OldDescriptions& old, const OldEntry& a, const OldEntry& b) {
  if (a.hash != b.hash || a.nameLength != b.nameLength)
    return false;
  const char* x = old.text + a.line + a.nameStart;
  const char* y = old.text + b.line + b.nameStart;
  for (uint32_t i = 0; i < a.nameLength; ++i)
    if (folded(x[i]) != folded(y[i]))
      return false;
  return true;
}

}  // namespace

bool indexOldDescriptions(OldDescriptions* old, long length) {
  old->count = 0;
  old->utf8 = length >= kUtf8MarkLength && memcmp(old->text, kUtf8Mark, kUtf8MarkLength) == 0;
  length = dataLength(old->text, length);
  long start = old->utf8 ? kUtf8MarkLength : 0;
  while (start < length) {
    const char* feed = static_cast<const char*>(memchr(old->text + start, '\n', length - start));
    long end = feed ? feed - old->text : length;
    if (!addLine(old, start, end))
      return false;
    start = end + 1;
  }

  // A chain for each slot of a table at most half full, holding each name
  // once: the entries of one name hang from its first, in the file's
  // order, so that a name given many times costs no walk past its others.
  // Built from the last entry back, so that the first of a name heads it.
  int32_t slots = oldSlotsFor(old->count);
  old->slotMask = slots - 1;
  for (int32_t i = 0; i < slots; ++i)
    old->slots[i] = -1;
  for (int32_t i = old->count - 1; i >= 0; --i) {
    OldEntry& entry = old->entries[i];
    entry.same = -1;
    int32_t* link = &old->slots[entry.hash & old->slotMask];
    while (*link >= 0 && !sameName(*old, old->entries[*link], entry))
      link = &old->entries[*link].next;
    if (*link >= 0) {
      // The later entries of this name now hang from this one.
      OldEntry& later = old->entries[*link];
      entry.same = *link;
      entry.next = later.next;
      later.next = -1;
    } else {
      entry.next = -1;
    }
    *link = i;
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
  for (int32_t i = old->slots[hash & old->slotMask]; i >= 0; i = old->entries[i].next) {
    OldEntry& first = old->entries[i];
    if (first.hash != hash || first.nameLength != length ||
        !sameFolded(old->text + first.line + first.nameStart, bytes))
      continue;
    // Once described, every entry of the name is: a list that names a file
    // many times walks them once.
    if (!first.described)
      for (int32_t e = i; e >= 0; e = old->entries[e].same)
        old->entries[e].described = true;
    return &first;
  }
  return nullptr;
}
