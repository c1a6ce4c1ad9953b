#include "areas/area_file.h"

#include <string.h>

#include "areas/area_entry.h"
#include "areas/farea_file.h"
#include "platform/platform.h"

namespace {

// Where a Maximus 2.0x area record keeps what we read.
const int kLengthOffset = 4;
const int kNameOffset = 8;
const int kDirectoryOffset = 398;
const int kListOffset = 638;
// Every field read lies in the first 1120 bytes; longer records (Maximus's
// own 64-bit Unix build writes 1248) are read that far.
const long kRecordBuffer = 1120;
const long kShortestRecord = kListOffset + 1;
const char kDefaultList[] = "FILES.BBS";

// One record of AREA.DAT, or the FAREA.DAT reader's working room.
unsigned char g_record[kRecordBuffer];
// The download path of the record in hand, with room for a separator.
char g_directory[kDirectoryRoom];

// The length of the string at `offset` if its terminator lies within the
// first `delivered` bytes of the record, else -1.  The zeros that fill what
// a short read did not deliver end no string: a path cut by the end of the
// file would name its parent directory.
long stringLength(long offset, long delivered) {
  if (offset >= delivered)
    return -1;
  const void* end = memchr(g_record + offset, 0, delivered - offset);
  return end ? static_cast<const unsigned char*>(end) - (g_record + offset) : -1;
}

// How far the string at `offset` can be taken: whole, with no end, or
// longer than `most` characters.
RecordText recordText(long offset, long delivered, long most) {
  long length = stringLength(offset, delivered);
  if (length < 0)
    return kTextNoEnd;
  return length > most ? kTextTooLong : kTextRead;
}

// A message area's record has no download path.  The Unix area compiler
// stores "/" for a file area that has none: no DOS area file holds such a
// path, and taken as the root it would convert "/".
bool hasNoDownloadPath(long delivered) {
  if (delivered <= kDirectoryOffset)
    return false;  // cut before the path: the string checks say so
  const unsigned char* path = g_record + kDirectoryOffset;
  return path[0] == 0 || (path[0] == '/' && delivered > kDirectoryOffset + 1 && path[1] == 0);
}

// Closes the file and gives the result with `outcome`; a failed read is
// said.
AreaFileResult ended(AreaFileResult result, AreaFileOutcome outcome, int handle,
                     const char* path) {
  closeHandle(handle);
  if (outcome == kAreaFileReadFailed) {
    TextStream* out = standardOutput();
    writeText(out, "Error reading ");
    writeText(out, path);
    writeText(out, "!\n");
  }
  result.outcome = outcome;
  return result;
}

}  // namespace

AreaFileResult readAreaFile(const RunSettings& settings, AreaTable* table) {
  TextStream* out = standardOutput();
  const char* path = settings.areaFilePath;
  AreaFileResult result = {kAreaFileRead, 0, 0};
  int handle = openShared(path);
  if (handle < 0) {
    writeText(out, "\nCan't find or open ");
    writeText(out, path);
    result.outcome = kAreaFileUnopened;
    return result;
  }
  // A device never reports its end, and a directory has no records.
  if (!handleIsFile(handle)) {
    sayNotAnAreaFile(path);
    return ended(result, kAreaFileNotAreaFile, handle, path);
  }
  memset(g_record, 0, sizeof g_record);
  long got = readBytes(handle, g_record, kRecordBuffer);
  if (got < 0)
    return ended(result, kAreaFileReadFailed, handle, path);
  if (got == 0)  // an empty file: no areas
    return ended(result, kAreaFileRead, handle, path);
  // A Maximus 3 FAREA.DAT starts with its signature, in the byte order of
  // the machine that wrote it.
  int order = got >= 4 ? fareaByteOrder(g_record) : kNotFarea;
  if (order != kNotFarea) {
    result = readFareaFile(settings, table, handle, order == kFareaBigEndian, g_record,
                           sizeof g_record);
    return ended(result, result.outcome, handle, path);
  }
  long recordLength = g_record[kLengthOffset] | (g_record[kLengthOffset + 1] << 8);
  if (got < kLengthOffset + 2 || recordLength < kShortestRecord) {
    sayNotAnAreaFile(path);
    return ended(result, kAreaFileNotAreaFile, handle, path);
  }
  long limit = recordLength < kRecordBuffer ? recordLength : kRecordBuffer;

  // 64 bits: a file may hold more than 32,767 records, and their offsets
  // may lie past 4 GiB.
  for (unsigned long long n = 0;; ++n) {
    if (seekTo(handle, n * static_cast<unsigned long long>(recordLength)) != 0)
      return ended(result, kAreaFileReadFailed, handle, path);
    int atEnd = handleAtEnd(handle);
    if (atEnd < 0)
      return ended(result, kAreaFileReadFailed, handle, path);
    if (atEnd != 0)
      break;
    // What a short last record does not deliver counts as zero, never as
    // the bytes of the record before it.
    memset(g_record, 0, sizeof g_record);
    long delivered = readBytes(handle, g_record, limit);
    if (delivered < 0)
      return ended(result, kAreaFileReadFailed, handle, path);
    if (hasNoDownloadPath(delivered))
      continue;
    if (driveExcluded(settings, static_cast<char>(g_record[kDirectoryOffset])))
      continue;

    if (stringLength(kNameOffset, delivered) < 0) {
      passOverArea(nullptr, nullptr);
      ++result.passedOver;
      continue;
    }
    RecordArea record;
    record.name = reinterpret_cast<const char*>(g_record + kNameOffset);
    record.directoryState = recordText(kDirectoryOffset, delivered, kPathSize);
    record.listState = recordText(kListOffset, delivered, kPathSize - 1);
    record.directory = g_directory;
    record.list = reinterpret_cast<const char*>(g_record + kListOffset);
    record.defaultList = kDefaultList;
    g_directory[0] = '\0';
    if (record.directoryState == kTextRead)
      strcpy(g_directory, reinterpret_cast<const char*>(g_record + kDirectoryOffset));
    if (takeArea(record, table, &result) == kTableFull)
      return ended(result, kAreaFileTooMany, handle, path);
  }
  return ended(result, kAreaFileRead, handle, path);
}
