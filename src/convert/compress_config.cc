#include "convert/compress_config.h"

#include <string.h>

#include "platform/platform.h"

namespace {

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// A line's words, read from the front: what is left of it is a span.
struct Words {
  const char* at;
  const char* end;
};

void skipBlanks(Words* words) {
  while (words->at < words->end && isBlank(*words->at))
    ++words->at;
}

// The next word, blanks before it passed over; empty at the end.
TextSpan nextWord(Words* words) {
  skipBlanks(words);
  const char* start = words->at;
  while (words->at < words->end && !isBlank(*words->at))
    ++words->at;
  return {start, static_cast<int>(words->at - start)};
}

// True when `word` is `upper` (in capitals) in any case.
bool isWord(TextSpan word, const char* upper) {
  int i = 0;
  for (; i < word.length; ++i)
    if (upper[i] == '\0' || upperCase(word.data[i]) != upper[i])
      return false;
  return upper[i] == '\0';
}

// The systems' names, in the order of ArchiverSystem.
const char* const kSystemNames[] = {"DOS", "OS2", "NT", "UNIX"};

// The system that `word` names, or -1.
int systemNamed(TextSpan word) {
  for (int i = 0; i < 4; ++i)
    if (isWord(word, kSystemNames[i]))
      return i;
  return -1;
}

// Copies the span into `to` (room for `size`), terminated.  False when it
// does not fit.
bool copySpan(TextSpan span, char* to, int size) {
  if (span.length >= size)
    return false;
  memcpy(to, span.data, static_cast<size_t>(span.length));
  to[span.length] = '\0';
  return true;
}

int hexDigit(char c) {
  c = upperCase(c);
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

const int kIdentIgnored = 0;
const int kIdentTaken = 1;
const int kIdentTooLong = 2;

// "<offset>,<hex>" into the entry: the offset as a C library's atol reads
// it, then pairs of hex digits up to the first that is none.  A text with
// no comma says nothing, as an Ident of no bytes would say nothing.
int parseIdent(TextSpan text, Archiver* entry) {
  const char* p = text.data;
  const char* end = p + text.length;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+'))
    ++p;
  int32_t offset = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    if (offset < 100000000)
      offset = offset * 10 + (*p - '0');
  while (p < end && *p != ',')
    ++p;
  if (p == end)
    return kIdentIgnored;
  int length = 0;
  for (++p; end - p >= 2 && hexDigit(p[0]) >= 0 && hexDigit(p[1]) >= 0; p += 2) {
    if (length == kIdentMost)
      return kIdentTooLong;
    entry->ident[length++] = static_cast<uint8_t>(hexDigit(p[0]) * 16 + hexDigit(p[1]));
  }
  if (length == 0)
    return kIdentIgnored;
  entry->identOffset = negative ? -offset : offset;
  entry->identLength = static_cast<uint8_t>(length);
  return kIdentTaken;
}

// The state of one reading of the file.
struct Reading {
  ArchiverTable* table;
  Archiver entry;   // the entry being read
  bool inEntry;
  ConfigRead result;
};

// The entry being read ends: kept where it has both keywords.
void finishEntry(Reading* r) {
  if (!r->inEntry)
    return;
  r->inEntry = false;
  if (r->entry.identLength == 0 || r->entry.extract[0] == '\0')
    return;
  if (r->table->count == kArchiversMost) {
    r->result.answer = kConfigTooMany;
    return;
  }
  storeArchiver(*r->table, r->table->count++, r->entry);
}

void tooLong(Reading* r) {
  r->result.answer = kConfigTooLong;
  memcpy(r->result.archiver, r->entry.name, sizeof r->result.archiver);
}

// One keyword and the text after it, for this system.
void takeKeyword(Reading* r, TextSpan keyword, TextSpan rest) {
  if (isWord(keyword, "ARCHIVER")) {
    finishEntry(r);
    memset(&r->entry, 0, sizeof r->entry);
    if (rest.length >= kArchiverNameSize)
      rest.length = kArchiverNameSize - 1;
    copySpan(rest, r->entry.name, kArchiverNameSize);
    r->inEntry = true;
  } else if (isWord(keyword, "END")) {
    finishEntry(r);
  } else if (!r->inEntry) {
    return;  // a keyword outside an entry belongs to none
  } else if (isWord(keyword, "EXTRACT")) {
    if (!copySpan(rest, r->entry.extract, kExtractSize))
      tooLong(r);
  } else if (isWord(keyword, "IDENT")) {
    if (parseIdent(rest, &r->entry) == kIdentTooLong)
      tooLong(r);
  }
}

// One line, its line end and its comment included.
void takeLine(Reading* r, TextSpan line, ArchiverSystem system) {
  Words words = {line.data, line.data + line.length};
  for (const char* p = words.at; p < words.end; ++p)
    if (*p == ';' || *p == '\n') {
      words.end = p;
      break;
    }
  TextSpan keyword = nextWord(&words);
  // A system's name first: the line counts on that system alone.
  for (int named; (named = systemNamed(keyword)) >= 0; keyword = nextWord(&words))
    if (named != system)
      return;
  skipBlanks(&words);
  while (words.end > words.at && isBlank(words.end[-1]))
    --words.end;
  TextSpan rest = {words.at, static_cast<int>(words.end - words.at)};
  // A keyword alone says nothing, as Maximus reads it: not even "End".
  if (keyword.length > 0 && rest.length > 0)
    takeKeyword(r, keyword, rest);
}

bool openTable(ArchiverTable* table) {
  table->count = 0;
  return table->room.size != 0 ||
         farTakeForRun(sizeof(Archiver) * kArchiversMost, &table->room);
}

}  // namespace

ConfigRead readCompressConfig(const char* path, ArchiverTable* table, ArchiverSystem system) {
  // Static: the MS-DOS stack is small.
  static Reading r;
  memset(&r, 0, sizeof r);
  r.table = table;
  r.result.answer = kConfigRead;
  if (!openTable(table)) {
    r.result.answer = kConfigNoMemory;
    return r.result;
  }
  TextStream* in = openText(path, "r");
  if (!in) {
    r.result.answer = kConfigUnreadable;
    return r.result;
  }
  if (!textIsTrusted(in, path)) {
    closeText(in);
    r.result.answer = kConfigUntrusted;
    return r.result;
  }
  TextSpan line;
  while (r.result.answer == kConfigRead && readLineSpan(in, kLineSpanMost, &line))
    takeLine(&r, line, system);
  finishEntry(&r);
  bool failed = textFailed(in);
  closeText(in);
  if (r.result.answer == kConfigRead && failed)
    r.result.answer = kConfigUnreadable;
  if (r.result.answer == kConfigRead && table->count == 0)
    r.result.answer = kConfigNoArchiver;
  if (r.result.answer != kConfigRead)
    table->count = 0;
  return r.result;
}

void sayConfigProblem(const ConfigRead& read, const char* path, ArchiverSystem system) {
  TextStream* out = standardOutput();
  if (read.answer == kConfigUnreadable || read.answer == kConfigNoMemory) {
    writeText(out, read.answer == kConfigUnreadable ? "\nCan't read " : "\nNo memory for ");
    writeText(out, path);
    writeText(out, "!");
    return;
  }
  writeText(out, "\n");
  writeText(out, path);
  if (read.answer == kConfigTooLong) {
    writeText(out, ": the Extract or Ident of ");
    writeText(out, read.archiver);
    writeText(out, " is too long.");
    return;
  }
#if !defined(BLURBIT_MSDOS)
  if (read.answer == kConfigUntrusted) {
    writeText(out, " or a folder above it may be changed by another user than root.");
    return;
  }
#endif
  writeText(out, read.answer == kConfigTooMany ? " has more than 32 archivers for "
                                               : " has no archiver with Ident and Extract for ");
  writeText(out, kSystemNames[system]);
  writeText(out, ".");
}

void loadArchiver(const ArchiverTable& table, int index, Archiver* archiver) {
  farGet(table.room, sizeof(Archiver) * static_cast<uint32_t>(index), archiver, sizeof *archiver);
}

void storeArchiver(const ArchiverTable& table, int index, const Archiver& archiver) {
  farPut(table.room, sizeof(Archiver) * static_cast<uint32_t>(index), &archiver, sizeof archiver);
}

int archiverFor(const ArchiverTable& table, int handle, unsigned long long size) {
  static Archiver entry;  // static: the MS-DOS stack is small
  for (int i = table.count - 1; i >= 0; --i) {
    loadArchiver(table, i, &entry);
    // -2 is the last byte: the Ident begins one byte after size + offset.
    long long at = entry.identOffset >= 0 ? entry.identOffset
                                          : static_cast<long long>(size) + entry.identOffset + 1;
    uint8_t bytes[kIdentMost];
    if (at < 0 || static_cast<unsigned long long>(at) + entry.identLength > size ||
        seekTo(handle, static_cast<unsigned long long>(at)) != 0 ||
        readBytes(handle, bytes, entry.identLength) != entry.identLength)
      continue;
    if (memcmp(bytes, entry.ident, entry.identLength) == 0)
      return i;
  }
  return -1;
}
