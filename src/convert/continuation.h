// Continuation lines (/m): many lists keep a file's description on the
// indented lines after its entry.  They are joined to the entry's own.
#ifndef BLURBIT_CONVERT_CONTINUATION_H_
#define BLURBIT_CONVERT_CONTINUATION_H_

#include "convert/line_rule.h"
#include "platform/platform.h"

/// The longest description that 4DOS reads; a joined one is cut to it.
const int kMaxJoined = 511;

/// An entry and the continuation lines read so far, copied out of the list's
/// read buffer.
struct JoinedEntry {
  char name[kPathSize - 1];  // an 8.3 name, or a long one with /u
  int nameLength;
  char text[kMaxJoined + 1];  // the description; room for a line end
  int length;
  bool joined;   // continuation lines were added: `text` has no line end
  bool lineEnd;  // the last piece had one
  bool columnsDropped;  // the entry's line lost its columns (/d)
};

/// True for a line that begins with a blank or a tab.
bool isContinuationLine(TextSpan line);

/// Starts `joined` from an entry's line.
void startJoined(JoinedEntry* joined, const LineEntry& entry);

/// Adds a continuation line: after its leading blanks and tabs, one "|",
/// "+" or ">" and the blanks after it are dropped, and so are its trailing blanks
/// and tabs; what is left goes after one blank.
void addContinuation(JoinedEntry* joined, TextSpan line);

/// The entry to write: as it was read when nothing was added, else the
/// pieces joined, with the line end of the last one.  The spans point into
/// `joined`.
LineEntry finishJoined(JoinedEntry* joined);

#endif  // BLURBIT_CONVERT_CONTINUATION_H_
