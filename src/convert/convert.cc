#include "convert/convert.h"

#include <string.h>

namespace {

const char kDescriptionName[] = "descript.ion";

void writeDescriptionPath(TextStream* out, const char* directory) {
  writeText(out, directory);
  writeText(out, kDescriptionName);
}

}  // namespace

bool listedFileExists(const AreaEntry& area, const RunSettings& settings, TextSpan name) {
  if (settings.skipExistenceCheck)
    return true;
  char path[kPathSize];
  size_t directoryLength = strlen(area.directoryPath);
  // A name holding a zero byte can name no file; nor can one whose path
  // does not fit.
  if (memchr(name.data, '\0', name.length) ||
      directoryLength + name.length > static_cast<size_t>(kPathSize - 1))
    return false;
  memcpy(path, area.directoryPath, directoryLength);
  memcpy(path + directoryLength, name.data, name.length);
  path[directoryLength + name.length] = '\0';
  return pathExists(path);
}

void writeDescriptionLine(TextStream* output, const LineEntry& entry) {
  writeJoined(output, entry.name, ' ', entry.description);
}

int hideFile(const char* path) {
  if (!pathExists(path))
    return 0;
  if (setHidden(path) != 0) {
    writeText(standardOutput(), "Error hiding file!\n");
    return 1;
  }
  return 0;
}

bool directoryExists(const char* path) {
  char directory[kPathSize];
  size_t length = strlen(path);
  if (length > static_cast<size_t>(kPathSize - 1))
    return false;
  memcpy(directory, path, length + 1);
  // "X:\" and "\" name a root and keep their backslash.
  bool root = length == 1 || (length == 3 && directory[1] == ':');
  if (length > 0 && directory[length - 1] == '\\' && !root)
    directory[length - 1] = '\0';
  return directory[0] != '\0' && pathExists(directory);
}

namespace {

// Why a list could not be opened: a missing FILES.BBS in a directory that
// is there is a new area, not a failure.
AreaOutcome whyNoList(const AreaEntry& area) {
  if (pathExists(area.listPath))
    return kAreaListUnopened;
  if (!directoryExists(area.directoryPath))
    return kAreaNoDirectory;
  // A list kept elsewhere (named in AREA.DAT): its directory must be there.
  char listDirectory[kPathSize];
  strcpy(listDirectory, area.listPath);
  char* cut = strrchr(listDirectory, '\\');
  if (cut) {
    cut[1] = '\0';
    if (!directoryExists(listDirectory))
      return kAreaNoListDirectory;
  }
  return kAreaNoList;
}

// The per-line loop: plain counters, nothing said per line.
void convertLines(TextStream* list, TextStream* output, const AreaEntry& area,
                  const RunSettings& settings, AreaResult* result) {
  TextSpan line;
  LineEntry entry;
  while (!textAtEnd(list) && !textFailed(list)) {
    if (!readLineSpan(list, kMaxListLine, &line))
      continue;
    LineVerdict verdict = parseListLine(line, settings, &entry);
    if (verdict != kLineEntry) {
      if (verdict != kLineEmpty)
        ++result->passedOver[verdict];
    } else if (listedFileExists(area, settings, entry.name)) {
      writeDescriptionLine(output, entry);
      ++result->written;
    } else {
      ++result->notFound;
    }
  }
}

void sayFailure(const char* what, const char* path) {
  TextStream* out = standardOutput();
  writeText(out, what);
  writeText(out, path);
  writeText(out, "!");
}

}  // namespace

AreaResult convertArea(const AreaEntry& area, const RunSettings& settings, bool firstArea) {
  TextStream* out = standardOutput();
  AreaResult result;
  memset(&result, 0, sizeof result);

  TextStream* list = openText(area.listPath, "r");
  if (!list) {
    writeText(out, "\nCan't find or open ");
    writeText(out, area.listPath);
    result.outcome = whyNoList(area);
    return result;
  }

  char descriptionPath[kPathSize];
  TextStream* output = nullptr;
  bool pathFits = strlen(area.directoryPath) + strlen(kDescriptionName) <= kPathSize - 1;
  if (pathFits) {
    strcpy(descriptionPath, area.directoryPath);
    strcat(descriptionPath, kDescriptionName);
    output = openText(descriptionPath, "w");
  }
  if (!output) {
    writeText(out, "\nError opening ");
    writeDescriptionPath(out, area.directoryPath);
    writeText(out, "!");
    closeText(list);
    result.outcome = pathFits && isReadOnly(descriptionPath) ? kAreaReadOnly : kAreaUnopened;
    return result;
  }

  if (firstArea)
    writeText(out, "\nFinding/writing descriptions...");
  convertLines(list, output, area, settings, &result);
  bool listRead = !textFailed(list);
  closeText(list);

  // A list that could not be read to its end would give a DESCRIPT.ION
  // with the rest of its entries missing, or none at all: keep the old one.
  if (!listRead) {
    abandonText(output);
    sayFailure("\nError reading ", area.listPath);
    result.outcome = kAreaReadFailed;
    return result;
  }

  // The new DESCRIPT.ION replaces the old one only if it was written whole;
  // after a failed write (a full disk) the old one stays as it was.
  bool written = flushText(output) == 0;
  if (closeText(output) != 0 || !written) {
    sayFailure("\nError writing ", descriptionPath);
    result.outcome = kAreaWriteFailed;
    return result;
  }

  long long size;
  if (fileSize(descriptionPath, &size) != 0) {
    result.outcome = kAreaSizeUnknown;  // can't tell empty from full: delete nothing
  } else if (size != 0) {
    result.outcome = hideFile(descriptionPath) == 0 ? kAreaWritten : kAreaHideFailed;
  } else {
    result.outcome = deleteFile(descriptionPath) == 0 ? kAreaEmptyDeleted : kAreaDeleteFailed;
  }
  return result;
}
