#include "convert/archive_text.h"

#include <string.h>

#include "convert/code_page.h"

namespace {

// Adds "NAME (why)" to the names said, where it fits whole.
void nameUnreadable(UnreadableArchives* unreadable, TextSpan name, const char* why) {
  int used = static_cast<int>(strlen(unreadable->names));
  int separator = used > 0 ? 2 : 0;
  int whyLength = static_cast<int>(strlen(why));
  int needed = separator + name.length + 2 + whyLength + 1;
  if (unreadable->named != unreadable->count - 1 || used + needed > kUnreadableNamesSize - 1)
    return;
  char* at = unreadable->names + used;
  if (separator) {
    memcpy(at, ", ", 2);
    at += 2;
  }
  memcpy(at, name.data, name.length);
  at += name.length;
  memcpy(at, " (", 2);
  at += 2;
  memcpy(at, why, whyLength);
  at += whyLength;
  *at++ = ')';
  *at = '\0';
  ++unreadable->named;
}

}  // namespace

void startUnreadable(UnreadableArchives* unreadable) {
  unreadable->count = 0;
  unreadable->named = 0;
  unreadable->names[0] = '\0';
}

bool readArchiveLine(const char* path, TextSpan name, const RunSettings& settings,
                     ArchiveLine* line, UnreadableArchives* unreadable) {
  TextSpan member = {"", 0};
  char why[kArchiveWhySize] = "";
  int answer = readArchiveDescription(path, &member, why);
  if (answer == kArchiveUnreadable) {
    ++unreadable->count;
    why[kArchiveWhySize - 1] = '\0';
    nameUnreadable(unreadable, name, why[0] ? why : "unreadable");
    return false;
  }
  if (answer != kArchiveDescribed)
    return false;
  line->length = dizText(member, codePageTable(settings.codePage), settings.utf8Output,
                         line->text, &line->utf8);
  return line->length > 0;
}
