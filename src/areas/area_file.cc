#include "areas/area_file.h"

#include <string.h>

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

unsigned char g_record[kRecordBuffer];

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void sayNotAnAreaFile(const char* path) {
  TextStream* out = standardOutput();
  writeText(out, path);
  writeText(out, " is not a Maximus 2.0x area file.\n");
}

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

void passOver(const char* name, const char* why) {
  TextStream* out = standardOutput();
  writeText(out, "Passing over area ");
  writeText(out, name);
  writeText(out, ": ");
  writeText(out, why);
  writeText(out, "\n");
}

// Checks the record's strings.  Returns nullptr when it can be stored, or
// why it can't: an area with a cut path would convert another directory.
const char* badStrings(long delivered) {
  long directory = stringLength(kDirectoryOffset, delivered);
  long list = stringLength(kListOffset, delivered);
  if (directory < 0 || list < 0)
    return "a path has no end inside its record.";
  if (directory > kPathSize - 1 || list > kPathSize - 1)
    return "a path is longer than 79 characters.";
  if (list == 0 && directory + (long)strlen(kDefaultList) > kPathSize - 1)
    return "its directory is too long to add FILES.BBS to it.";
  return nullptr;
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

void listArea(const char* name, const char* directory) {
  TextStream* out = standardOutput();
  writeText(out, "Found Area: ");
  writePadded(out, name, 10);
  writeText(out, " Path: ");
  writeText(out, directory);
  writeText(out, "\n");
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
    char drive = static_cast<char>(g_record[kDirectoryOffset]);
    if (drive != 0 && strchr(settings.excludedDrives, upperCase(drive)))
      continue;

    const char* name = reinterpret_cast<const char*>(g_record + kNameOffset);
    if (stringLength(kNameOffset, delivered) < 0) {
      passOver("with no end to its name", "its record is damaged.");
      ++result.passedOver;
      continue;
    }
    if (const char* why = badStrings(delivered)) {
      passOver(name, why);
      ++result.passedOver;
      continue;
    }
    if (result.count == kMaxAreas) {
      writeText(out, "More than 256 file areas: the rest of the area file was passed over.\n");
      return ended(result, kAreaFileTooMany, handle, path);
    }
    AreaEntry area;
    const char* directory = reinterpret_cast<const char*>(g_record + kDirectoryOffset);
    strcpy(area.directoryPath, directory);
    if (g_record[kListOffset] != 0) {
      strcpy(area.listPath, reinterpret_cast<const char*>(g_record + kListOffset));
    } else {
      strcpy(area.listPath, directory);
      strcat(area.listPath, kDefaultList);
    }
    storeArea(table, result.count, area);
    listArea(name, area.directoryPath);
    ++result.count;
  }
  return ended(result, kAreaFileRead, handle, path);
}
