#include "convert/old_descriptions.h"

#include <stddef.h>
#include <string.h>

#include "convert/code_page.h"

namespace {

// The old files an area can have: a disk of MS-DOS never holds two names
// that differ in case alone, other disks may (DESCRIPT.ION and
// descript.ion).
#if defined(BLURBIT_MSDOS)
const int kOldFiles = 1;
#else
const int kOldFiles = 2;
#endif

const char kCtrlD = '\x04';
const char kCtrlZ = '\x1A';

// The text is read a piece at a time into near memory: on MS-DOS a small
// piece, to spare the data segment.
#if defined(BLURBIT_MSDOS)
const unsigned kPiece = 512;
#else
const unsigned kPiece = 4096;
#endif

char folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

const uint32_t kHashStart = 2166136261u;  // FNV-1a

uint32_t hashed(uint32_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(folded(c))) * 16777619u;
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

// The old text, read forward a byte at a time through a piece of it in
// near memory.
struct TextWindow {
  const FarBlock* text;
  uint32_t length;  // of the text in use
  uint32_t first;   // the place of window[0]
  uint32_t filled;  // bytes in `window`
  char window[kPiece];
};

void fillWindow(TextWindow* w, uint32_t at) {
  uint32_t left = w->length - at;
  w->first = at;
  w->filled = left < kPiece ? left : kPiece;
  farGet(*w->text, at, w->window, w->filled);
}

// The byte at `at`, below w->length.
inline char byteAt(TextWindow* w, uint32_t at) {
  if (at - w->first >= w->filled)
    fillWindow(w, at);
  return w->window[at - w->first];
}

// The first `c` in [from, to), or `to`.
uint32_t findByte(TextWindow* w, uint32_t from, uint32_t to, char c) {
  while (from < to) {
    if (from - w->first >= w->filled)
      fillWindow(w, from);
    uint32_t end = w->first + w->filled < to ? w->first + w->filled : to;
    const char* start = w->window + (from - w->first);
    const void* hit = memchr(start, c, end - from);
    if (hit)
      return from + static_cast<uint32_t>(static_cast<const char*>(hit) - start);
    from = end;
  }
  return to;
}

// The name at the start of the line [start, start + length): up to the
// closing quote of a quoted one, else up to the first blank.
void findName(TextWindow* w, uint32_t start, uint32_t length, OldEntry* entry) {
  if (length > 0 && byteAt(w, start) == '"') {
    uint32_t close = findByte(w, start + 1, start + length, '"');
    if (close < start + length) {
      entry->nameStart = 1;
      entry->nameLength = close - start - 1;
      return;
    }
  }
  // Up to the first blank: a space, or a tab before it.
  uint32_t space = findByte(w, start, start + length, ' ');
  entry->nameStart = 0;
  entry->nameLength = findByte(w, start, space, '\t') - start;
}

// The hash of the bytes [from, to), a piece of the window at a time.
uint32_t hashRange(TextWindow* w, uint32_t from, uint32_t to) {
  uint32_t hash = kHashStart;
  while (from < to) {
    if (from - w->first >= w->filled)
      fillWindow(w, from);
    uint32_t end = w->first + w->filled < to ? w->first + w->filled : to;
    for (const char* p = w->window + (from - w->first); from < end; ++from, ++p)
      hash = hashed(hash, *p);
  }
  return hash;
}

void putEntry(OldDescriptions* old, int index, const OldEntry& entry) {
  farPut(old->entries, static_cast<uint32_t>(index) * sizeof(OldEntry), &entry, sizeof entry);
}

// Entry `index`'s link to the next name of its slot, alone.
void putNext(OldDescriptions* old, int32_t index, int32_t next) {
  farPut(old->entries, static_cast<uint32_t>(index) * sizeof(OldEntry) + offsetof(OldEntry, next),
         &next, sizeof next);
}

int32_t slotAt(const OldDescriptions& old, uint32_t slot) {
  int32_t head;
  farGet(old.slots, slot * sizeof head, &head, sizeof head);
  return head;
}

void putSlot(OldDescriptions* old, uint32_t slot, int32_t head) {
  farPut(old->slots, slot * sizeof head, &head, sizeof head);
}

// Takes one line, [start, end) of the text without its line end.  False
// when it is one entry too many.
bool addLine(OldDescriptions* old, TextWindow* w, uint32_t start, uint32_t end) {
  if (end > start && byteAt(w, end - 1) == '\r')
    --end;
  if (end == start)
    return true;  // an empty line describes nothing
  if (old->count == kOldEntries)
    return false;
  OldEntry entry;
  memset(&entry, 0, sizeof entry);
  entry.line = start;
  entry.length = end - start;
  findName(w, start, entry.length, &entry);
  if (entry.nameLength == 0)
    return true;  // no name, no file
  uint32_t nameEnd = entry.nameStart + entry.nameLength;
  entry.extra = findByte(w, start + nameEnd, end, kCtrlD) - start;
  entry.hash = hashRange(w, start + entry.nameStart, start + nameEnd);
  entry.next = -1;
  entry.described = false;
  putEntry(old, old->count, entry);
  ++old->count;
  return true;
}

// Takes the room of `count` chain heads, all of them -1: no chain yet.
bool takeHeads(int32_t count, FarBlock* heads) {
  if (!farTake(static_cast<uint32_t>(count) * sizeof(int32_t), heads))
    return false;
  static char none[kPiece];  // static: the MS-DOS stack is small
  memset(none, 0xFF, sizeof none);
  for (uint32_t at = 0; at < heads->size; at += kPiece) {
    uint32_t left = heads->size - at;
    farPut(*heads, at, none, left < kPiece ? left : kPiece);
  }
  return true;
}

bool takeSlots(OldDescriptions* old, int32_t slots) {
  return takeHeads(slots, &old->slots);
}

// The first byte of 0x80 or above in [from, to), or `to`: most old files
// hold none, and are passed over four bytes a step in the window.
uint32_t pastPlainBytes(TextWindow* w, uint32_t from, uint32_t to) {
  while (from < to) {
    if (from - w->first >= w->filled)
      fillWindow(w, from);
    uint32_t end = w->first + w->filled < to ? w->first + w->filled : to;
    const char* p = w->window + (from - w->first);
    for (; end - from >= 4; from += 4, p += 4) {
      uint32_t four;
      memcpy(&four, p, 4);
      if (four & 0x80808080u)
        break;
    }
    for (; from < end; ++from, ++p)
      if (static_cast<unsigned char>(*p) >= 0x80)
        return from;
  }
  return to;
}

// True when the text [from, to) is valid UTF-8 where its bytes are 0x80
// and above: no overlong form, no surrogate, nothing past U+10FFFF.
bool validUtf8(TextWindow* w, uint32_t from, uint32_t to) {
  while (from < to) {
    from = pastPlainBytes(w, from, to);
    if (from == to)
      break;
    unsigned char lead = static_cast<unsigned char>(byteAt(w, from++));
    if (lead < 0x80)
      continue;
    uint32_t follow;
    unsigned char least = 0x80, most = 0xBF;  // of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      least = lead == 0xE0 ? 0xA0 : 0x80;
      most = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      least = lead == 0xF0 ? 0x90 : 0x80;
      most = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (to - from < follow)
      return false;
    for (uint32_t i = 0; i < follow; ++i) {
      unsigned char c = static_cast<unsigned char>(byteAt(w, from + i));
      if (i == 0 ? (c < least || c > most) : (c & 0xC0) != 0x80)
        return false;
    }
    from += follow;
  }
  return true;
}

// Copies the first `length` bytes of `from` to the start of `to`.
void farCopy(const FarBlock& from, const FarBlock& to, uint32_t length) {
  char part[128];
  for (uint32_t at = 0; at < length; at += sizeof part) {
    uint32_t left = length - at;
    unsigned take = left < sizeof part ? left : sizeof part;
    farGet(from, at, part, take);
    farPut(to, at, part, take);
  }
}

struct WrittenName {
  uint32_t hash;
  uint32_t at;  // in the text
  uint32_t length;
  int32_t next;  // the next name in the same slot, or -1
};

WrittenName writtenName(const WrittenNames& names, int32_t index) {
  WrittenName name;
  farGet(names.entries, static_cast<uint32_t>(index) * sizeof name, &name, sizeof name);
  return name;
}

void putWrittenName(WrittenNames* names, int32_t index, const WrittenName& name) {
  farPut(names->entries, static_cast<uint32_t>(index) * sizeof name, &name, sizeof name);
}

// A table twice the size, and room for twice the names: new blocks, the
// old ones left until the area gives its room back.
bool growNames(WrittenNames* names) {
  int32_t slots = names->slotMask < 0 ? 64 : 2 * (names->slotMask + 1);
  FarBlock entries, heads;
  if (!farTake(static_cast<uint32_t>(slots / 2) * sizeof(WrittenName), &entries))
    return false;
  farCopy(names->entries, entries, static_cast<uint32_t>(names->count) * sizeof(WrittenName));
  if (!takeHeads(slots, &heads))
    return false;
  names->entries = entries;
  names->slots = heads;
  names->slotMask = slots - 1;
  for (int32_t i = 0; i < names->count; ++i) {
    WrittenName name = writtenName(*names, i);
    uint32_t slot = name.hash & static_cast<uint32_t>(names->slotMask);
    farGet(names->slots, slot * sizeof(int32_t), &name.next, sizeof name.next);
    putWrittenName(names, i, name);
    farPut(names->slots, slot * sizeof(int32_t), &i, sizeof i);
  }
  return true;
}

// Room in the text for `length` more bytes.
bool textRoom(WrittenNames* names, uint32_t length) {
  if (names->text.size - names->used >= length)
    return true;
  uint32_t size = names->text.size < 512 ? 512 : 2 * names->text.size;
  if (size < names->used + length)
    size = names->used + length;
  FarBlock text;
  if (!farTake(size, &text))
    return false;
  farCopy(names->text, text, names->used);
  names->text = text;
  return true;
}

// The end of the data of the file at [from, length) of the text, before
// the Ctrl-Z that ends it: the first of the Ctrl-Zs, CRs and LFs that close
// the file, if a Ctrl-Z is among them.  A
// Ctrl-Z with anything else after it (in another program's data after an
// entry's Ctrl-D) ends nothing.  Read from the end, a piece at a time.
uint32_t dataLength(const FarBlock& text, uint32_t from, uint32_t length) {
  char piece[64];
  uint32_t end = length;
  uint32_t ctrlZ = length;
  bool found = false;
  while (end > from) {
    uint32_t take = end - from < sizeof piece ? end - from : sizeof piece;
    farGet(text, end - take, piece, take);
    uint32_t i = take;
    while (i > 0 && (piece[i - 1] == kCtrlZ || piece[i - 1] == '\r' || piece[i - 1] == '\n')) {
      --i;
      if (piece[i] == kCtrlZ) {
        ctrlZ = end - take + i;
        found = true;
      }
    }
    if (i > 0)
      break;
    end -= take;
  }
  return found ? ctrlZ : length;
}

// The names of two entries are the same regardless of case.
bool sameName(const OldDescriptions& old, const OldEntry& a, const OldEntry& b) {
  if (a.hash != b.hash || a.nameLength != b.nameLength)
    return false;
  char x[64], y[64];
  for (uint32_t at = 0; at < a.nameLength; at += sizeof x) {
    uint32_t left = a.nameLength - at;
    uint32_t take = left < sizeof x ? left : sizeof x;
    farGet(old.text, a.line + a.nameStart + at, x, take);
    farGet(old.text, b.line + b.nameStart + at, y, take);
    for (uint32_t i = 0; i < take; ++i)
      if (folded(x[i]) != folded(y[i]))
        return false;
  }
  return true;
}

// Whether the name at `piece` of `text` is `bytes`, regardless of case.
bool sameFolded(const FarBlock& text, OldPiece piece, Utf8Bytes bytes) {
  char part[64];
  for (uint32_t at = 0; at < piece.length; at += sizeof part) {
    uint32_t left = piece.length - at;
    uint32_t take = left < sizeof part ? left : sizeof part;
    farGet(text, piece.at + at, part, take);
    for (uint32_t i = 0; i < take; ++i) {
      char c;
      if (!bytes.next(&c) || folded(part[i]) != folded(c))
        return false;
    }
  }
  return true;
}

// The data of one old file in the text: after its byte-order mark, before
// the Ctrl-Z that ends it.
struct OldFile {
  uint32_t start;
  uint32_t end;
};

// Finds the data of the file at [from, to) of the text, and notes its mark
// and whether it is valid UTF-8 in `old`.
OldFile findData(OldDescriptions* old, TextWindow* w, uint32_t from, uint32_t to) {
  bool mark = to - from >= static_cast<uint32_t>(kUtf8MarkLength);
  for (int i = 0; mark && i < kUtf8MarkLength; ++i)
    mark = byteAt(w, from + i) == kUtf8Mark[i];
  OldFile file = {from + (mark ? kUtf8MarkLength : 0), dataLength(old->text, from, to)};
  if (file.end < file.start)
    file.end = file.start;  // a mark and nothing more
  old->marked = old->marked || mark;
  old->validUtf8 = old->validUtf8 && validUtf8(w, file.start, file.end);
  return file;
}

// An entry of the second file for a name that the first one gave is passed
// over, as if the list described it: marked so, from the first entry of
// each name on (every name's entries hang from its first, in order).
void passOverRepeated(OldDescriptions* old, int32_t firstEntries) {
  const bool described = true;
  for (int32_t slot = 0; slot <= old->slotMask; ++slot) {
    for (int32_t head = slotAt(*old, static_cast<uint32_t>(slot)); head >= 0;) {
      OldEntry entry = oldEntry(*old, head);
      for (int32_t e = head < firstEntries ? entry.same : -1; e >= 0; e = oldEntry(*old, e).same)
        if (e >= firstEntries)
          farPut(old->entries, static_cast<uint32_t>(e) * sizeof entry + offsetof(OldEntry, described),
                 &described, sizeof described);
      head = entry.next;
    }
  }
}

}  // namespace

OldLoad indexOldDescriptions(OldDescriptions* old, long length) {
  return indexOldFiles(old, length, length);
}

OldLoad indexOldFiles(OldDescriptions* old, long first, long length, bool checkUtf8) {
  old->count = 0;
  old->entries = {0, 0};
  old->slots = {0, 0};
  old->slotMask = 0;
  static TextWindow w;
  w.text = &old->text;
  w.length = static_cast<uint32_t>(length);
  w.first = 0;
  w.filled = 0;
  old->marked = false;
  old->validUtf8 = checkUtf8;
  const uint32_t bounds[3] = {0, static_cast<uint32_t>(first), static_cast<uint32_t>(length)};
  OldFile files[kOldFiles];
  for (int f = 0; f < kOldFiles; ++f)
    files[f] = findData(old, &w, bounds[f], bounds[f + 1]);
  old->utf8 = old->marked;

  // Each line an entry at most: the room for that many, up to the limit.
  long lines = 0;
  for (const OldFile& file : files)
    for (uint32_t at = file.start; at < file.end && lines <= kOldEntries; ++lines)
      at = findByte(&w, at, file.end, '\n') + 1;
  if (lines > kOldEntries)
    lines = kOldEntries;
  if (!farTake(static_cast<uint32_t>(lines) * sizeof(OldEntry), &old->entries))
    return OldLoad::kNoMemory;
  int32_t firstEntries = 0;
  for (const OldFile& file : files) {
    for (uint32_t start = file.start; start < file.end;) {
      uint32_t feed = findByte(&w, start, file.end, '\n');
      if (!addLine(old, &w, start, feed))
        return OldLoad::kTooLarge;
      start = feed + 1;
    }
    if (&file == files)
      firstEntries = old->count;
  }

  // A chain for each slot of a table at most half full, holding each name
  // once: the entries of one name hang from its first, in the file's
  // order, so that a name given many times costs no walk past its others.
  // Built from the last entry back, so that the first of a name heads it.
  int32_t slots = oldSlotsFor(old->count);
  if (!takeSlots(old, slots))
    return OldLoad::kNoMemory;
  old->slotMask = slots - 1;
  for (int32_t i = old->count - 1; i >= 0; --i) {
    OldEntry entry = oldEntry(*old, i);
    entry.same = -1;
    entry.next = -1;
    uint32_t slot = entry.hash & static_cast<uint32_t>(old->slotMask);
    // The link to follow: the slot's head, or the `next` of entry `before`.
    int32_t before = -1;
    int32_t at = slotAt(*old, slot);
    OldEntry other;
    while (at >= 0) {
      other = oldEntry(*old, at);
      if (sameName(*old, other, entry))
        break;
      before = at;
      at = other.next;
    }
    if (at >= 0) {
      // The later entries of this name now hang from this one.
      entry.same = at;
      entry.next = other.next;
      putNext(old, at, -1);
    }
    putEntry(old, i, entry);
    if (before < 0)
      putSlot(old, slot, i);
    else
      putNext(old, before, i);
  }
  if (kOldFiles > 1 && firstEntries < old->count)
    passOverRepeated(old, firstEntries);
  return OldLoad::kLoaded;
}

namespace {

// Reads the file at `path` to its end into old->text from `*length` on,
// up to `room` bytes in all.
OldLoad readOldFile(const char* path, OldDescriptions* old, uint32_t room, uint32_t* length) {
  int handle = openShared(path);
  if (handle < 0)
    return OldLoad::kUnreadable;
  // A FIFO or a device of that name is no earlier file: reading one could
  // wait for ever.
  if (!handleIsFile(handle)) {
    closeHandle(handle);
    return OldLoad::kUnreadable;
  }
  static char piece[kPiece];
  OldLoad result = OldLoad::kLoaded;
  for (;;) {
    if (*length == room) {
      // Full: one byte more would not fit.
      char probe;
      long got = readBytes(handle, &probe, 1);
      // Past the room the limits give, or past what memory had free.
      if (got != 0)
        result = got < 0                                      ? OldLoad::kUnreadable
                 : room < static_cast<uint32_t>(kOldTextSize) ? OldLoad::kNoMemory
                                                              : OldLoad::kTooLarge;
      break;
    }
    uint32_t want = room - *length < kPiece ? room - *length : kPiece;
    long got = readBytes(handle, piece, want);
    if (got < 0)
      result = OldLoad::kUnreadable;
    if (got <= 0)
      break;
    farPut(old->text, *length, piece, static_cast<unsigned>(got));
    *length += static_cast<uint32_t>(got);
  }
  closeHandle(handle);
  return result;
}

}  // namespace

OldLoad loadOldDescriptions(const char* path, OldDescriptions* old, bool checkUtf8) {
  old->count = 0;
  old->utf8 = false;
  old->marked = false;
  old->validUtf8 = true;
  old->text = {0, 0};
  if (!pathExists(path))
    return OldLoad::kNone;
  // As much room as the text may take, or all there is when that is less;
  // what the file leaves of it is given back.
  uint32_t mark = farMark();
  uint32_t free = farFree();
  uint32_t room = free < static_cast<uint32_t>(kOldTextSize) ? free : kOldTextSize;
  farTake(room, &old->text);
  uint32_t length = 0;
  OldLoad result = readOldFile(path, old, room, &length);
  // The old file in another spelling beside it, which the new one replaces
  // too, is read after it.
  uint32_t first = length;
  char other[kPathSize];
  if (kOldFiles > 1 && result == OldLoad::kLoaded && otherSpelling(path, other))
    result = readOldFile(other, old, room, &length);
  if (result == OldLoad::kLoaded) {
    farRelease(old->text.start + length);
    old->text.size = length;
    result = indexOldFiles(old, first, length, checkUtf8);
  }
  if (result != OldLoad::kLoaded) {
    farRelease(mark);
    old->count = 0;
  }
  return result;
}

OldEntry oldEntry(const OldDescriptions& old, int index) {
  OldEntry entry;
  farGet(old.entries, static_cast<uint32_t>(index) * sizeof entry, &entry, sizeof entry);
  return entry;
}

namespace {

// The first entry of `name` into `first`, and its index.
bool findOld(const OldDescriptions& old, TextSpan name, const unsigned char* utf8,
             int32_t* index, OldEntry* first) {
  if (old.count == 0)
    return false;
  Utf8Bytes bytes;
  bytes.name = name;
  bytes.table = utf8;
  uint32_t length;
  uint32_t hash = foldedHash(bytes, &length);
  for (int32_t i = slotAt(old, hash & static_cast<uint32_t>(old.slotMask)); i >= 0;) {
    OldEntry entry = oldEntry(old, i);
    if (entry.hash == hash && entry.nameLength == length &&
        sameFolded(old.text, oldName(entry), bytes)) {
      *first = entry;
      *index = i;
      return true;
    }
    i = entry.next;
  }
  return false;
}

}  // namespace

bool lookUpOld(const OldDescriptions& old, TextSpan name, const unsigned char* utf8,
               OldEntry* first) {
  int32_t index;
  return findOld(old, name, utf8, &index, first);
}

bool describeOld(OldDescriptions* old, TextSpan name, const unsigned char* utf8,
                 OldEntry* first) {
  int32_t i;
  if (!findOld(*old, name, utf8, &i, first))
    return false;
  // Once described, every entry of the name is: a list that names a file
  // many times walks them once.
  if (!first->described) {
    bool described = true;
    for (int32_t e = i; e >= 0; e = oldEntry(*old, e).same)
      farPut(old->entries, static_cast<uint32_t>(e) * sizeof(OldEntry) + offsetof(OldEntry, described),
             &described, sizeof described);
  }
  first->described = true;
  return true;
}

void copyOld(const OldDescriptions& old, OldPiece piece, char* to) {
  for (uint32_t at = 0; at < piece.length; at += kFarCopyMost) {
    uint32_t left = piece.length - at;
    farGet(old.text, piece.at + at, to + at, left < kFarCopyMost ? left : kFarCopyMost);
  }
}

void writeOld(TextStream* stream, const OldDescriptions& old, OldPiece piece,
              const unsigned char* utf8) {
  char part[128];
  for (uint32_t at = 0; at < piece.length; at += sizeof part) {
    uint32_t left = piece.length - at;
    int take = static_cast<int>(left < sizeof part ? left : sizeof part);
    farGet(old.text, piece.at + at, part, static_cast<unsigned>(take));
    if (!utf8) {
      writeBytes(stream, part, take);
      continue;
    }
    // From the first Ctrl-D on nothing is converted, in this part or after.
    writeUtf8(stream, utf8, {part, take});
    if (memchr(part, kCtrlD, static_cast<size_t>(take)))
      utf8 = nullptr;
  }
}

void startWrittenNames(WrittenNames* names) {
  memset(names, 0, sizeof *names);
  names->slotMask = -1;
}

namespace {

bool amongNames(const WrittenNames& names, Utf8Bytes bytes, uint32_t hash, uint32_t length) {
  if (names.slotMask < 0)
    return false;
  int32_t i;
  farGet(names.slots, (hash & static_cast<uint32_t>(names.slotMask)) * sizeof i, &i, sizeof i);
  while (i >= 0) {
    WrittenName other = writtenName(names, i);
    if (other.hash == hash && other.length == length &&
        sameFolded(names.text, {other.at, other.length}, bytes))
      return true;
    i = other.next;
  }
  return false;
}

}  // namespace

bool writtenAlready(const WrittenNames& names, TextSpan name) {
  Utf8Bytes bytes;
  bytes.name = name;
  bytes.table = nullptr;
  uint32_t length;
  uint32_t hash = foldedHash(bytes, &length);
  return amongNames(names, bytes, hash, length);
}

bool writtenBefore(WrittenNames* names, TextSpan name) {
  Utf8Bytes bytes;
  bytes.name = name;
  bytes.table = nullptr;
  uint32_t length;
  uint32_t hash = foldedHash(bytes, &length);
  if (amongNames(*names, bytes, hash, length))
    return true;
  // Past the room, a later line of the name would be written again: the
  // caller refuses the area.
  if ((names->count >= (names->slotMask + 1) / 2 && !growNames(names)) ||
      !textRoom(names, length)) {
    names->full = true;
    return false;
  }
  for (uint32_t at = 0; at < length; at += kFarCopyMost) {
    uint32_t left = length - at;
    farPut(names->text, names->used + at, name.data + at, left < kFarCopyMost ? left : kFarCopyMost);
  }
  WrittenName added = {hash, names->used, length, -1};
  names->used += length;
  uint32_t slot = hash & static_cast<uint32_t>(names->slotMask);
  farGet(names->slots, slot * sizeof(int32_t), &added.next, sizeof added.next);
  int32_t index = names->count++;
  putWrittenName(names, index, added);
  farPut(names->slots, slot * sizeof(int32_t), &index, sizeof index);
  return false;
}
