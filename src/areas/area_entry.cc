#include "areas/area_entry.h"

#include <string.h>

#include "platform/platform.h"

namespace {

const char kNoEnd[] = "a path has no end inside its record.";
const char kTooLong[] = "a path is longer than 79 characters.";
const char kNoRoomForDescriptIon[] = "its directory is longer than 66 characters.";

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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

void endInSeparator(char* path) {
  size_t length = strlen(path);
  if (length == 0)
    return;
  if (length >= 2 && isSeparator(path[length - 1]) && isSeparator(path[length - 2]) &&
      path[length - 1] != path[length - 2])
    path[--length] = '\0';
  bool backslashes = strchr(path, '\\') != nullptr;
  char last = path[length - 1];
  if (last == '/' && backslashes) {
    path[length - 1] = '\\';
    return;
  }
  if (isSeparator(last) || (length == 2 && last == ':'))
    return;
  path[length] = backslashes || !strchr(path, '/') ? '\\' : '/';
  path[length + 1] = '\0';
}

void passOverArea(const char* name, const char* why) {
  TextStream* out = standardOutput();
  if (!name) {
    writeText(out, "Passing over area with no end to its name: its record is damaged.\n");
    return;
  }
  writeText(out, "Passing over area ");
  writeText(out, name);
  writeText(out, ": ");
  writeText(out, why);
  writeText(out, "\n");
}

bool driveExcluded(const RunSettings& settings, char drive) {
  return drive != 0 && strchr(settings.excludedDrives, upperCase(drive)) != nullptr;
}

void sayNotAnAreaFile(const char* path) {
  TextStream* out = standardOutput();
  writeText(out, path);
  writeText(out, " is not a Maximus area file.\n");
}

TakeOutcome takeArea(const RecordArea& record, AreaTable* table, AreaFileResult* result) {
  const char* why = nullptr;
  if (record.directoryState == kTextNoEnd || record.listState == kTextNoEnd)
    why = kNoEnd;
  else if (record.directoryState == kTextTooLong || record.listState == kTextTooLong)
    why = kTooLong;
  if (!why) {
    // A download path without its final separator would run into the
    // list's name: "UPLOAD" and "FILES.BBS" make "UPLOADFILES.BBS".
    endInSeparator(record.directory);
    size_t directory = strlen(record.directory);
    // DESCRIPT.ION's path is the longest that the area needs (FILES.BBS,
    // in the directory, is shorter): refused before anything is read.
    if (directory > static_cast<size_t>(kPathSize - 1))
      why = kTooLong;
    else if (directory > static_cast<size_t>(kMostAreaDirectory))
      why = kNoRoomForDescriptIon;
  }
  if (why) {
    passOverArea(record.name, why);
    ++result->passedOver;
    return kPassedOver;
  }
  if (result->count == kMaxAreas) {
    writeText(standardOutput(),
              "More than 256 file areas: the rest of the area file was passed over.\n");
    return kTableFull;
  }
  // Made here and stored whole: the one place that writes the table.
  // Static, off the small stack of the MS-DOS build.
  static AreaEntry area;
  strcpy(area.directoryPath, record.directory);
  if (record.list[0] != '\0') {
    strcpy(area.listPath, record.list);
  } else {
    strcpy(area.listPath, record.directory);
    strcat(area.listPath, record.defaultList);
  }
  storeArea(table, result->count, area);
  listArea(record.name, area.directoryPath);
  ++result->count;
  return kTaken;
}
