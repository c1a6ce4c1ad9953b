#include "convert/line_rule.h"

#include "convert/columns.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const int kMaxName = 12;

// The index of the first blank in text[from, to), or -1.  Two memchr
// calls, the second over what stands before the first space only: a plain
// loop over both characters is slower still.
int firstBlank(const char* text, int from, int to) {
  if (to <= from)
    return -1;
  const char* space = static_cast<const char*>(memchr(text + from, ' ', to - from));
  int end = space ? static_cast<int>(space - text) : to;
  const char* tab = static_cast<const char*>(memchr(text + from, '\t', end - from));
  if (tab)
    return static_cast<int>(tab - text);
  return space ? end : -1;
}

// The first blank among the first `searched` characters of a line of
// `length` (searched at most 13), and in `after` the first character after
// the blanks that follow it, where the first 16 characters show it (else
// -1).  Where the processor has SSE2 and the line holds 16 characters, as
// nearly every entry does, one step finds both.
int firstBlankOfName(const char* text, int length, int searched, int* after) {
  *after = -1;
#if defined(__SSE2__)
  if (length >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    unsigned blanks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')),
                                       _mm_cmpeq_epi8(block, _mm_set1_epi8('\t')))));
    unsigned mask = blanks & ((1u << searched) - 1);
    if (!mask)
      return -1;
    int name = __builtin_ctz(mask);
    unsigned others = ~blanks & 0xFFFFu & (~0u << name);
    if (others)
      *after = __builtin_ctz(others);
    return name;
  }
#else
  (void)length;
#endif
  return firstBlank(text, 0, searched);
}

}  // namespace

LineVerdict parseListLine(TextSpan line, const RunSettings& settings, LineEntry* entry,
                          const ColumnRun* columns) {
  const char* text = line.data;
  int length = line.length;
  if (length == 0 || text[0] == '\n')
    return kLineEmpty;
  if (isBlank(text[0]))
    return kLineBeginsWithBlank;
  if (length > 1 && text[1] == ':')
    return kLineNamesAPath;

  // The name runs to the first blank (a tab between the name and the
  // description is common in lists made with an editor).  A line with no
  // blank after its name, or a first word too long for an 8.3 name, is no
  // entry; for today's file managers (/u) a long name is kept, up to the
  // longest that a path holds.  Only the first 13 characters can hold the
  // blank after an 8.3 name.
  int most = settings.utf8Output ? kPathSize : kMaxName + 1;
  int searched = length < most ? length : most;
  int at = -1;
  int nameLength = searched <= kMaxName + 1 ? firstBlankOfName(text, length, searched, &at)
                                            : firstBlank(text, 0, searched);
  if (nameLength < 0) {
    int end = text[length - 1] == '\n' ? length - 1 : length;
    return firstBlank(text, searched, end) < 0 && end <= most - 1 ? kLineNameAlone
                                                                   : kLineNameTooLong;
  }
  entry->name.data = text;
  entry->name.length = nameLength;

  if (at < 0) {
    at = nameLength;
    while (at < length && isBlank(text[at]))
      ++at;
  }
  if (settings.stripDesignators && at < length && text[at] == '/') {
    int after = firstBlank(text, at, length);
    if (after >= 0)
      at = after + 1;
    else  // the designator runs to the end: the description is empty
      at = text[length - 1] == '\n' ? length - 1 : length;
  }
  entry->columnsDropped = false;
  if (columns) {
    int dropped = columnsLength(*columns, text + at, length - at);
    at += dropped;
    entry->columnsDropped = dropped > 0;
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
  return kLineEntry;
}
