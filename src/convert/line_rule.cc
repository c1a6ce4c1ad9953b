#include "convert/line_rule.h"

#include <string.h>

namespace {

const int kMaxName = 12;

}  // namespace

bool parseListLine(TextSpan line, const RunSettings& settings, LineEntry* entry) {
  const char* text = line.data;
  int length = line.length;
  if (length == 0)
    return false;
  if (text[0] == '\n' || text[0] == ' ' || (length > 1 && text[1] == ':'))
    return false;

  // The name runs to the first space.  A line with no space after its name,
  // or a first word too long for an 8.3 name, is no entry; for today's file
  // managers (/u) a long name is kept, up to the longest that a path holds.
  // Only the first 13 characters can hold the space after an 8.3 name.
  int most = settings.utf8Output ? kPathSize : kMaxName + 1;
  int searched = length < most ? length : most;
  const char* space = static_cast<const char*>(memchr(text, ' ', searched));
  if (!space)
    return false;
  int nameLength = static_cast<int>(space - text);
  entry->name.data = text;
  entry->name.length = nameLength;

  int at = nameLength;
  while (at < length && text[at] == ' ')
    ++at;
  if (settings.stripDesignators && at < length && text[at] == '/') {
    const char* after = static_cast<const char*>(memchr(text + at, ' ', length - at));
    if (after)
      at = static_cast<int>(after - text) + 1;
    else  // the designator runs to the end: the description is empty
      at = text[length - 1] == '\n' ? length - 1 : length;
  }

  const char* description = text + at;
  int descriptionLength = length - at;
  int first = 0;
  if (settings.stripCounters) {
    const char* close = static_cast<const char*>(
        memchr(description, settings.counterClose, descriptionLength));
    // No counter: the description is written whole.  A counter with nothing
    // after it leaves an empty description, but never loses the line end.
    if (close) {
      first = static_cast<int>(close - description) + 2;
      bool hasLineEnd = descriptionLength > 0 && description[descriptionLength - 1] == '\n';
      if (hasLineEnd && first > descriptionLength - 1)
        first = descriptionLength - 1;
      if (first > descriptionLength)
        first = descriptionLength;
    }
  }
  entry->description.data = description + first;
  entry->description.length = descriptionLength - first;
  return true;
}
