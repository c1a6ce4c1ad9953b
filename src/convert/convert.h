// One file area: FILES.BBS in, a fresh hidden DESCRIPT.ION out.
#ifndef BLURBIT_CONVERT_CONVERT_H_
#define BLURBIT_CONVERT_CONVERT_H_

#include <stdint.h>

struct TextStream;

/// The FILES.BBS line in hand.
struct ListEntry {
  char fileName[13];      // the line's first word: at most 12 characters
  char description[256];  // the rest, the line end included if it had one
  int16_t firstIndex;     // first character of description written
  int16_t lastIndex;      // last character copied from the line (-1: none)
  int16_t nameLength;     // the name's length; a name may hold a zero byte
};

extern ListEntry g_listEntry;

/// Converts the area at `index` of the area table, reporting its own
/// failures on standard output.
void convertArea(int16_t index);

/// Reads one line and applies the line rules.  1 when g_listEntry holds an
/// entry to write, 0 when the line was passed over or none was read.
int16_t readListEntry(TextStream* list, int16_t index);

/// Appends the line built from g_listEntry.
void writeDescriptionLine(TextStream* output);

/// Makes hidden the only attribute of the file at `path`, if it exists.
void hideFile(const char* path);

#endif  // BLURBIT_CONVERT_CONVERT_H_
