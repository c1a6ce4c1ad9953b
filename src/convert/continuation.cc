#include "convert/continuation.h"

#include <string.h>

namespace {

// The length of `text` without its trailing blanks and tabs.
int trimmedLength(const char* text, int length) {
  while (length > 0 && isBlank(text[length - 1]))
    --length;
  return length;
}

}  // namespace

bool isContinuationLine(TextSpan line) {
  return line.length > 0 && isBlank(line.data[0]);
}

void startJoined(JoinedEntry* joined, const LineEntry& entry) {
  memcpy(joined->name, entry.name.data, entry.name.length);
  joined->nameLength = entry.name.length;
  memcpy(joined->text, entry.description.data, entry.description.length);
  joined->length = entry.description.length;
  joined->joined = false;
  joined->lineEnd = joined->length > 0 && joined->text[joined->length - 1] == '\n';
  joined->columnsDropped = entry.columnsDropped;
}

void addContinuation(JoinedEntry* joined, TextSpan line) {
  if (!joined->joined) {
    // The first piece loses its line end and trailing blanks too.
    int length = joined->length - (joined->lineEnd ? 1 : 0);
    joined->length = trimmedLength(joined->text, length);
    joined->joined = true;
  }
  const char* text = line.data;
  int end = line.length;
  joined->lineEnd = end > 0 && text[end - 1] == '\n';
  if (joined->lineEnd)
    --end;
  int at = 0;
  while (at < end && isBlank(text[at]))
    ++at;
  if (at < end && (text[at] == '|' || text[at] == '+' || text[at] == '>')) {
    ++at;
    while (at < end && isBlank(text[at]))
      ++at;
  }
  int length = trimmedLength(text + at, end - at);
  if (length == 0)
    return;
  if (joined->length > 0 && joined->length < kMaxJoined)
    joined->text[joined->length++] = ' ';
  int room = kMaxJoined - joined->length;
  if (length > room)
    length = room;
  memcpy(joined->text + joined->length, text + at, length);
  joined->length += length;
}

LineEntry finishJoined(JoinedEntry* joined) {
  int length = joined->length;
  if (joined->joined && joined->lineEnd)
    joined->text[length++] = '\n';
  LineEntry entry;
  entry.name = {joined->name, joined->nameLength};
  entry.description = {joined->text, length};
  entry.columnsDropped = joined->columnsDropped;
  return entry;
}
