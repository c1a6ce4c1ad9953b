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

void hideFile(const char* path) {
  if (!pathExists(path))
    return;
  if (setHidden(path) != 0)
    writeText(standardOutput(), "Error hiding file!\n");
}

void convertArea(const AreaEntry& area, const RunSettings& settings, bool firstArea) {
  TextStream* out = standardOutput();

  TextStream* list = openText(area.listPath, "r");
  if (!list) {
    writeText(out, "\nCan't find or open ");
    writeText(out, area.listPath);
    return;
  }

  char descriptionPath[kPathSize];
  TextStream* output = nullptr;
  if (strlen(area.directoryPath) + strlen(kDescriptionName) <= kPathSize - 1) {
    strcpy(descriptionPath, area.directoryPath);
    strcat(descriptionPath, kDescriptionName);
    output = openText(descriptionPath, "w");
  }
  if (!output) {
    writeText(out, "\nError opening ");
    writeDescriptionPath(out, area.directoryPath);
    writeText(out, "!");
    closeText(list);
    return;
  }

  if (firstArea)
    writeText(out, "\nFinding/writing descriptions...");
  TextSpan line;
  LineEntry entry;
  while (!textAtEnd(list) && !textFailed(list))
    if (readLineSpan(list, kMaxListLine, &line) && parseListLine(line, settings, &entry) &&
        listedFileExists(area, settings, entry.name))
      writeDescriptionLine(output, entry);
  bool listRead = !textFailed(list);
  closeText(list);

  // A list that could not be read to its end would give a DESCRIPT.ION
  // with the rest of its entries missing, or none at all: keep the old one.
  if (!listRead) {
    abandonText(output);
    writeText(out, "\nError reading ");
    writeText(out, area.listPath);
    writeText(out, "!");
    return;
  }

  // The new DESCRIPT.ION replaces the old one only if it was written whole;
  // after a failed write (a full disk) the old one stays as it was.
  bool written = flushText(output) == 0;
  if (closeText(output) != 0 || !written) {
    writeText(out, "\nError writing ");
    writeText(out, descriptionPath);
    writeText(out, "!");
    return;
  }

  long long size;
  if (fileSize(descriptionPath, &size) != 0)
    return;  // can't tell empty from full: delete nothing
  if (size != 0)
    hideFile(descriptionPath);
  else
    deleteFile(descriptionPath);
}
