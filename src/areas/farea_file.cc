#include "areas/farea_file.h"

#include <string.h>

#include "areas/area_entry.h"
#include "platform/platform.h"

namespace {

const unsigned long kSignature = 0x1a01953aUL;
const unsigned long kFirstRecord = 4;  // after the signature

// A record's header, and the words read from it.
const int kHeaderSize = 64;
const int kOverridesAt = 2;
const int kHeapAt = 4;
const int kNameAt = 10;
const int kDownloadAt = 12;
const int kListAt = 16;
const int kPriorAt = 28;
const int kAttributesAt = 32;
const unsigned kDivisionBegin = 0x4000;
const unsigned kDivisionEnd = 0x8000;
// An override record as GCC lays it out, and as Watcom does.
const unsigned kWideOverride = 12;
const unsigned kNarrowOverride = 8;

// FAREA.IDX: a 16-byte name, its hash, and the record's offset.
const int kIndexEntry = 24;
const int kIndexOffsetAt = 20;

// Maximus 3 looks for its lists in lower case; the DOS view finds any case.
const char kDefaultList[] = "files.bbs";

// Where the reader keeps what it reads, in the caller's working room.
const int kHeaderRoom = 0;
const int kEntryRoom = kHeaderRoom + kHeaderSize;   // two index entries
const int kDirectoryAt = kEntryRoom + 2 * kIndexEntry;
const int kListRoom = kDirectoryAt + kDirectoryRoom;
const int kNameRoom = kListRoom + kPathSize;
const int kIndexPathRoom = kNameRoom + kPathSize;
const int kRoomNeeded = kIndexPathRoom + kPathSize;

struct Reader {
  int handle;
  bool bigEndian;
  unsigned long size;  // of the file
  unsigned overrideSize;  // 0 until a record with overrides tells it
  unsigned char* room;
};

struct Header {
  unsigned length;     // cbArea
  unsigned overrides;  // num_override
  unsigned heap;       // cbHeap
  unsigned attributes;
  unsigned nameAt, downloadAt, listAt;  // offsets into the heap
};

unsigned word(const Reader& r, const unsigned char* p) {
  unsigned first = p[0], second = p[1];
  return r.bigEndian ? (first << 8) | second : first | (second << 8);
}

unsigned long dword(const Reader& r, const unsigned char* p) {
  unsigned long low = word(r, p + (r.bigEndian ? 2 : 0));
  unsigned long high = word(r, p + (r.bigEndian ? 0 : 2));
  return low | (high << 16);
}

// Count read at `offset`, or -1.
long readAt(int handle, unsigned long offset, unsigned char* buffer, long n) {
  if (seekTo(handle, offset) != 0)
    return -1;
  return readBytes(handle, buffer, n);
}

// Reads the header at `start`, whole (1), cut by the file's end (0), or -1.
int readHeader(const Reader& r, unsigned long start, Header* header) {
  unsigned char* h = r.room + kHeaderRoom;
  if (r.size - start < static_cast<unsigned long>(kHeaderSize))
    return 0;
  if (readAt(r.handle, start, h, kHeaderSize) != kHeaderSize)
    return -1;
  header->length = word(r, h);
  header->overrides = word(r, h + kOverridesAt);
  header->heap = word(r, h + kHeapAt);
  header->nameAt = word(r, h + kNameAt);
  header->downloadAt = word(r, h + kDownloadAt);
  header->listAt = word(r, h + kListAt);
  header->attributes = word(r, h + kAttributesAt);
  return 1;
}

unsigned long baseLength(const Header& header) {
  return static_cast<unsigned long>(header.length) + header.heap;
}

// In 32 bits: on MS-DOS a word times a word overflows an int.
unsigned long overridesLength(const Header& header, unsigned size) {
  return static_cast<unsigned long>(header.overrides) * size;
}

// The override size that makes a record of `header` at `start` end where
// the next begins (`next`), or 0.
unsigned sizeEndingAt(const Header& header, unsigned long start, unsigned long next) {
  unsigned long base = start + baseLength(header);
  if (next == base + overridesLength(header, kWideOverride))
    return kWideOverride;
  if (next == base + overridesLength(header, kNarrowOverride))
    return kNarrowOverride;
  return 0;
}

// Without an index: the override size that the file itself confirms, where
// the record ends at the file's end or where the next record's distance
// back to it says.  0 when neither does.
unsigned confirmedOverrideSize(const Reader& r, const Header& header, unsigned long start) {
  const unsigned sizes[2] = {kWideOverride, kNarrowOverride};
  unsigned char* prior = r.room + kEntryRoom;
  for (unsigned size : sizes) {
    unsigned long end = start + baseLength(header) + overridesLength(header, size);
    if (end == r.size)
      return size;
    if (end < r.size && r.size - end >= static_cast<unsigned long>(kHeaderSize) &&
        readAt(r.handle, end + kPriorAt, prior, 4) == 4 && dword(r, prior) == end - start)
      return size;
  }
  // A file cut inside this record or the header that follows: the walk
  // says so.
  for (unsigned size : sizes) {
    unsigned long end = start + baseLength(header) + overridesLength(header, size);
    if (end > r.size || r.size - end < static_cast<unsigned long>(kHeaderSize))
      return size;
  }
  return 0;
}

// What FAREA.IDX says of the file.
enum IndexVerdict {
  kIndexAgrees,     // every record, in order: it gave the override size
  kIndexDisagrees,  // another count or order: the file is walked by itself
  kIndexPastEnd,    // an entry points past the file's end
  kIndexInRecord,   // an entry points into the middle of a record
};

// The offset in index entry `k`: 1, 0 where the index ends, -1 for a cut
// entry or a failed read.
int indexEntry(const Reader& r, int index, unsigned long k, unsigned long* offset) {
  unsigned char* entry = r.room + kEntryRoom;
  long got = readAt(index, k * kIndexEntry, entry, kIndexEntry);
  if (got == 0)
    return 0;
  if (got != kIndexEntry)
    return -1;
  *offset = dword(r, entry + kIndexOffsetAt);
  return 1;
}

// Walks the index beside the file's records.  On agreement, r->overrideSize
// is what the index showed (0 if no record has overrides).
IndexVerdict checkIndex(Reader* r, int index) {
  unsigned long start = kFirstRecord, previous = 0;
  unsigned size = 0;
  for (unsigned long k = 0;; ++k) {
    unsigned long offset = 0;
    int got = indexEntry(*r, index, k, &offset);
    if (got < 0)
      return kIndexDisagrees;
    if (got == 0)
      break;
    if (offset >= r->size)
      return kIndexPastEnd;
    if (offset < kFirstRecord || (k > 0 && offset > previous && offset < start))
      return kIndexInRecord;
    Header header;
    if (start >= r->size || readHeader(*r, start, &header) != 1 || header.length < kHeaderSize)
      return kIndexDisagrees;  // the walk of the file itself says what is wrong
    if (offset != start) {
      unsigned long longest = start + baseLength(header) + overridesLength(header, kWideOverride);
      return offset > start && offset < longest ? kIndexInRecord : kIndexDisagrees;
    }
    unsigned long next = start + baseLength(header);
    if (header.overrides != 0) {
      unsigned long following = r->size;
      if (indexEntry(*r, index, k + 1, &following) < 0)
        return kIndexDisagrees;
      if (following > r->size)
        return kIndexPastEnd;
      unsigned shown = sizeEndingAt(header, start, following);
      if (size == 0)
        size = shown;
      if (shown == 0 || shown != size) {
        // An entry inside this record, or one that no size explains.
        if (following > start && following < next + overridesLength(header, kWideOverride))
          return kIndexInRecord;
        return kIndexDisagrees;
      }
      next += overridesLength(header, size);
    }
    previous = start;
    start = next;
  }
  if (start != r->size)
    return kIndexDisagrees;
  r->overrideSize = size;
  return kIndexAgrees;
}

// FAREA.DAT's name with ".idx", in the case of its extension.
bool indexPath(const char* path, char* index) {
  size_t length = strlen(path);
  if (length + 4 >= static_cast<size_t>(kPathSize))
    return false;
  strcpy(index, path);
  char* dot = strrchr(index, '.');
  const char* separator = nullptr;
  for (const char* p = index; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':')
      separator = p;
  char cased = dot && (!separator || dot > separator) ? dot[1] : index[length - 1];
  bool lower = cased >= 'a' && cased <= 'z';
  if (dot && (!separator || dot > separator))
    *dot = '\0';
  strcat(index, lower ? ".idx" : ".IDX");
  return true;
}

void sayDamaged(const char* path, const char* why) {
  TextStream* out = standardOutput();
  writeText(out, path);
  writeText(out, " is damaged: ");
  writeText(out, why);
  writeText(out, "\n");
}

// Reads the index, if there is one, and says what is wrong with it.  False
// for a damaged index.
bool useIndex(Reader* r, const RunSettings& settings) {
  char* index = reinterpret_cast<char*>(r->room + kIndexPathRoom);
  if (!indexPath(settings.areaFilePath, index))
    return true;
  int handle = openShared(index);
  if (handle < 0)
    return true;
  IndexVerdict verdict = handleIsFile(handle) ? checkIndex(r, handle) : kIndexDisagrees;
  closeHandle(handle);
  if (verdict == kIndexAgrees)
    return true;
  r->overrideSize = 0;
  if (verdict == kIndexPastEnd || verdict == kIndexInRecord) {
    sayDamaged(index, verdict == kIndexPastEnd
                          ? "an entry points past the end of the area file."
                          : "an entry points into the middle of a record.");
    return false;
  }
  if (settings.verbose) {
    TextStream* out = standardOutput();
    writeText(out, index);
    writeText(out, " does not agree with ");
    writeText(out, settings.areaFilePath);
    writeText(out, ": its records were found by the area file itself.\n");
  }
  return true;
}

// The string at `at` in the heap that starts at `heapStart`, into `buffer`
// (room for `most` characters and the terminator).  -1 when a read failed.
int readString(const Reader& r, unsigned long heapStart, const Header& header, unsigned at,
               char* buffer, long most, RecordText* state) {
  buffer[0] = '\0';
  if (at >= header.heap) {
    *state = kTextNoEnd;
    return 0;
  }
  long left = static_cast<long>(header.heap - at);
  long want = left < most + 1 ? left : most + 1;
  if (readAt(r.handle, heapStart + at, reinterpret_cast<unsigned char*>(buffer), want) != want)
    return -1;
  if (memchr(buffer, 0, static_cast<size_t>(want))) {
    *state = kTextRead;
    return 0;
  }
  buffer[want < most ? want : most] = '\0';
  *state = want == left ? kTextNoEnd : kTextTooLong;
  return 0;
}

// True when `path` names something that is there but no file: NG names
// its system directory where an area has no list.
bool namesNoFile(const char* path) {
  int handle = openShared(path);
  if (handle < 0)
    return false;
  bool noFile = !handleIsFile(handle);
  closeHandle(handle);
  return noFile;
}

enum RecordStep { kRecordDone, kRecordTableFull, kRecordReadFailed };

RecordStep readRecord(const Reader& r, const RunSettings& settings, AreaTable* table,
                      const Header& header, unsigned long heapStart, AreaFileResult* result) {
  // A division's begin and end hold no area; its begin keeps a display
  // file where an area keeps its list.
  if (header.attributes & (kDivisionBegin | kDivisionEnd))
    return kRecordDone;
  char* directory = reinterpret_cast<char*>(r.room + kDirectoryAt);
  char* list = reinterpret_cast<char*>(r.room + kListRoom);
  char* name = reinterpret_cast<char*>(r.room + kNameRoom);
  RecordText directoryState, listState, nameState;
  if (readString(r, heapStart, header, header.downloadAt, directory, kPathSize, &directoryState) < 0)
    return kRecordReadFailed;
  // No download path, or "/" alone: nothing to convert.
  if (directoryState != kTextNoEnd &&
      (directory[0] == '\0' || (directory[0] == '/' && directory[1] == '\0')))
    return kRecordDone;
  if (directoryState != kTextNoEnd && driveExcluded(settings, directory[0]))
    return kRecordDone;
  if (readString(r, heapStart, header, header.nameAt, name, kPathSize - 1, &nameState) < 0)
    return kRecordReadFailed;
  if (nameState == kTextNoEnd) {
    passOverArea(nullptr, nullptr);
    ++result->passedOver;
    return kRecordDone;
  }
  if (readString(r, heapStart, header, header.listAt, list, kPathSize - 1, &listState) < 0)
    return kRecordReadFailed;
  // A list that is a directory is none: the list is then the directory's.
  if (listState == kTextRead && list[0] != '\0' && namesNoFile(list))
    list[0] = '\0';
  RecordArea record = {name, directoryState, directory, listState, list, kDefaultList};
  return takeArea(record, table, result) == kTableFull ? kRecordTableFull : kRecordDone;
}

}  // namespace

int fareaByteOrder(const unsigned char* bytes) {
  unsigned long little = bytes[0] | static_cast<unsigned long>(bytes[1]) << 8 |
                         static_cast<unsigned long>(bytes[2]) << 16 |
                         static_cast<unsigned long>(bytes[3]) << 24;
  unsigned long big = bytes[3] | static_cast<unsigned long>(bytes[2]) << 8 |
                      static_cast<unsigned long>(bytes[1]) << 16 |
                      static_cast<unsigned long>(bytes[0]) << 24;
  if (little == kSignature)
    return kFareaLittleEndian;
  return big == kSignature ? kFareaBigEndian : kNotFarea;
}

AreaFileResult readFareaFile(const RunSettings& settings, AreaTable* table, int handle,
                             bool bigEndian, unsigned char* scratch, long room) {
  AreaFileResult result = {kAreaFileRead, 0, 0};
  long long size = 0;
  if (room < kRoomNeeded || fileSize(settings.areaFilePath, &size) != 0 || size < 4 ||
      size > 0x7FFFFFFFLL) {
    result.outcome = kAreaFileReadFailed;
    return result;
  }
  Reader r = {handle, bigEndian, static_cast<unsigned long>(size), 0, scratch};
  if (!useIndex(&r, settings))
    result.outcome = kAreaFileDamaged;

  const char* path = settings.areaFilePath;
  for (unsigned long start = kFirstRecord; start < r.size;) {
    Header header;
    int got = readHeader(r, start, &header);
    if (got < 0) {
      result.outcome = kAreaFileReadFailed;
      return result;
    }
    if (got == 0) {
      sayDamaged(path, "it ends inside a record's header; the rest was passed over.");
      result.outcome = kAreaFileDamaged;
      return result;
    }
    if (header.length < kHeaderSize) {
      sayDamaged(path, "a record's header is shorter than 64 bytes; the rest was passed over.");
      result.outcome = kAreaFileDamaged;
      return result;
    }
    if (header.overrides != 0 && r.overrideSize == 0) {
      r.overrideSize = confirmedOverrideSize(r, header, start);
      if (r.overrideSize == 0) {
        sayNotAnAreaFile(path);
        result.outcome = kAreaFileNotAreaFile;
        return result;
      }
    }
    unsigned long heapStart =
        start + header.length + overridesLength(header, r.overrideSize);
    unsigned long end = heapStart + header.heap;
    if (end > r.size) {
      // Cut by the end of the file, as a short last record of an AREA.DAT
      // is: its name, if the file holds it, and nothing more.
      Header cut = header;
      unsigned long held = heapStart < r.size ? r.size - heapStart : 0;
      cut.heap = held < header.heap ? static_cast<unsigned>(held) : header.heap;
      char* name = reinterpret_cast<char*>(r.room + kNameRoom);
      RecordText state;
      if (readString(r, heapStart, cut, cut.nameAt, name, kPathSize - 1, &state) < 0) {
        result.outcome = kAreaFileReadFailed;
        return result;
      }
      passOverArea(state == kTextNoEnd ? nullptr : name, "a path has no end inside its record.");
      ++result.passedOver;
      return result;
    }
    RecordStep step = readRecord(r, settings, table, header, heapStart, &result);
    if (step == kRecordReadFailed) {
      result.outcome = kAreaFileReadFailed;
      return result;
    }
    if (step == kRecordTableFull) {
      result.outcome = kAreaFileTooMany;
      return result;
    }
    start = end;
  }
  return result;
}
