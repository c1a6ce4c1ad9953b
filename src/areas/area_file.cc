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

// The length of the string at `offset` if it ends within the `limit` bytes
// of the record, else -1.
long stringLength(long offset, long limit) {
  const void* end = memchr(g_record + offset, 0, limit - offset);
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
const char* badStrings(long limit) {
  long directory = stringLength(kDirectoryOffset, limit);
  long list = stringLength(kListOffset, limit);
  if (directory < 0 || list < 0)
    return "a path has no end inside its record.";
  if (directory > kPathSize - 1 || list > kPathSize - 1)
    return "a path is longer than 79 characters.";
  if (list == 0 && directory + (long)strlen(kDefaultList) > kPathSize - 1)
    return "its directory is too long to add FILES.BBS to it.";
  return nullptr;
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

int16_t readAreaFile(const RunSettings& settings, AreaTable* table) {
  int handle = openShared(settings.areaFilePath);
  if (handle < 0)
    return 0;
  // A device never reports its end, and a directory has no records.
  if (!handleIsFile(handle)) {
    sayNotAnAreaFile(settings.areaFilePath);
    closeHandle(handle);
    return 0;
  }
  memset(g_record, 0, sizeof g_record);
  long got = readBytes(handle, g_record, kRecordBuffer);
  if (got <= 0) {
    closeHandle(handle);
    return 0;
  }
  long recordLength = g_record[kLengthOffset] | (g_record[kLengthOffset + 1] << 8);
  if (got < kLengthOffset + 2 || recordLength < kShortestRecord) {
    sayNotAnAreaFile(settings.areaFilePath);
    closeHandle(handle);
    return 0;
  }
  long limit = recordLength < kRecordBuffer ? recordLength : kRecordBuffer;

  int16_t count = 0;
  // Wider than the area count: a file may hold more than 32,767 records.
  for (unsigned long n = 0;; ++n) {
    if (seekTo(handle, n * static_cast<unsigned long>(recordLength)) != 0)
      break;
    if (handleAtEnd(handle) != 0)
      break;
    // What a short last record does not deliver counts as zero, never as
    // the bytes of the record before it.
    memset(g_record, 0, sizeof g_record);
    if (readBytes(handle, g_record, limit) < 0)
      break;
    char drive = static_cast<char>(g_record[kDirectoryOffset]);
    if (drive == 0)
      continue;
    if (strchr(settings.excludedDrives, upperCase(drive)))
      continue;

    const char* name = reinterpret_cast<const char*>(g_record + kNameOffset);
    if (stringLength(kNameOffset, limit) < 0) {
      passOver("with no end to its name", "its record is damaged.");
      continue;
    }
    if (const char* why = badStrings(limit)) {
      passOver(name, why);
      continue;
    }
    if (count == kMaxAreas) {
      writeText(standardOutput(),
                "More than 256 file areas: the rest of the area file was passed over.\n");
      break;
    }
    AreaEntry& area = table->areas[count];
    const char* directory = reinterpret_cast<const char*>(g_record + kDirectoryOffset);
    strcpy(area.directoryPath, directory);
    if (g_record[kListOffset] != 0) {
      strcpy(area.listPath, reinterpret_cast<const char*>(g_record + kListOffset));
    } else {
      strcpy(area.listPath, directory);
      strcat(area.listPath, kDefaultList);
    }
    listArea(name, area.directoryPath);
    ++count;
  }
  closeHandle(handle);
  return count;
}
