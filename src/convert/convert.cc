#include "convert.h"

#include <string.h>

#include "../main/settings.h"
#include "../platform/file_services.h"
#include "../platform/text_stream.h"

ListEntry g_listEntry;

namespace {

const int kLineSize = 256;            // 255 characters and the terminator
const int kMaxLineBeforeEnd = 254;    // longer lines are cut to this
const int kMaxName = 12;
const char kDescriptionName[] = "descript.ion";

// Reads one list line.  A line of more than 254 characters before its line
// end is cut to its first 254 and its line end; the rest of it is read and
// dropped, so that it can never pass for a line of its own.
int readListLine(TextStream* list, char* line) {
  int length = readLine(list, line, kLineSize);
  if (length < kLineSize - 1 || line[length - 1] == '\n')
    return length;
  // 255 characters and no line end yet: the line is too long, whether its
  // end comes in the next read or the list ends here.
  char rest[kLineSize];
  bool ended = false;
  int got;
  while (!ended && (got = readLine(list, rest, kLineSize)) > 0)
    ended = rest[got - 1] == '\n';
  length = kMaxLineBeforeEnd;
  if (ended)
    line[length++] = '\n';
  line[length] = '\0';
  return length;
}

void writeDescriptionPath(TextStream* out, const char* directory) {
  writeText(out, directory);
  writeText(out, kDescriptionName);
}

}  // namespace

int16_t readListEntry(TextStream* list, int16_t index) {
  const AreaEntry& area = g_areaTable[index];
  char line[kLineSize];
  int length = readListLine(list, line);
  if (length == 0)
    return 0;
  if (line[0] == '\n' || line[0] == ' ' || (length > 1 && line[1] == ':'))
    return 0;

  // The name runs to the first space.  A line with no space after its name,
  // or a first word too long for an 8.3 name, is no entry.
  // Only the first 13 characters can hold the space after a name that fits.
  int searched = length < kMaxName + 1 ? length : kMaxName + 1;
  const char* space = static_cast<const char*>(memchr(line, ' ', searched));
  if (!space)
    return 0;
  int nameLength = static_cast<int>(space - line);
  ListEntry& entry = g_listEntry;
  memcpy(entry.fileName, line, nameLength);
  entry.fileName[nameLength] = '\0';
  entry.nameLength = static_cast<int16_t>(nameLength);

  if (!g_settings.skipExistenceCheck) {
    char path[kPathSize];
    size_t directoryLength = strlen(area.directoryPath);
    // A name holding a zero byte can name no file; nor can one whose path
    // does not fit.
    if (memchr(line, '\0', nameLength) || directoryLength + nameLength > kPathSize - 1)
      return 0;
    memcpy(path, area.directoryPath, directoryLength);
    memcpy(path + directoryLength, line, nameLength);
    path[directoryLength + nameLength] = '\0';
    if (!pathExists(path))
      return 0;
  }

  int at = nameLength;
  while (at < length && line[at] == ' ')
    ++at;
  if (g_settings.stripDesignators && at < length && line[at] == '/') {
    const char* after = static_cast<const char*>(memchr(line + at, ' ', length - at));
    if (after)
      at = static_cast<int>(after - line) + 1;
    else  // the designator runs to the end: the description is empty
      at = line[length - 1] == '\n' ? length - 1 : length;
  }

  int descriptionLength = length - at;
  memcpy(entry.description, line + at, descriptionLength);
  entry.description[descriptionLength] = '\0';
  entry.lastIndex = static_cast<int16_t>(descriptionLength - 1);
  entry.firstIndex = 0;
  if (g_settings.stripCounters) {
    const char* close = static_cast<const char*>(
        memchr(entry.description, g_settings.counterClose, descriptionLength));
    // No counter: the description is written whole.  A counter with nothing
    // after it leaves an empty description, but never loses the line end.
    if (close) {
      int first = static_cast<int>(close - entry.description) + 2;
      bool hasLineEnd = descriptionLength > 0 && entry.description[descriptionLength - 1] == '\n';
      if (hasLineEnd && first > descriptionLength - 1)
        first = descriptionLength - 1;
      entry.firstIndex = static_cast<int16_t>(first);
    }
  }
  return 1;
}

void writeDescriptionLine(TextStream* output) {
  const ListEntry& entry = g_listEntry;
  // The name, one space and the description, handed over as one piece: a
  // list of a million lines makes a million of these calls.
  char text[sizeof entry.fileName + sizeof entry.description];
  int length = entry.nameLength;
  memcpy(text, entry.fileName, length);
  text[length++] = ' ';
  if (entry.firstIndex <= entry.lastIndex) {
    int count = entry.lastIndex - entry.firstIndex + 1;
    memcpy(text + length, entry.description + entry.firstIndex, count);
    length += count;
  }
  writeBytes(output, text, length);
}

void hideFile(const char* path) {
  if (!pathExists(path))
    return;
  if (setHidden(path) != 0)
    writeText(standardOutput(), "Error hiding file!\n");
}

void convertArea(int16_t index) {
  const AreaEntry& area = g_areaTable[index];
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

  if (index == 0)
    writeText(out, "\nFinding/writing descriptions...");
  while (!textAtEnd(list) && !textFailed(list))
    if (readListEntry(list, index))
      writeDescriptionLine(output);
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
