// The rule that turns one FILES.BBS line into a DESCRIPT.ION entry.
#ifndef BLURBIT_CONVERT_LINE_RULE_H_
#define BLURBIT_CONVERT_LINE_RULE_H_

#include "platform/platform.h"
#include "run_types.h"

/// Longer list lines are cut to this many characters and their line end.
const int kMaxListLine = 254;

/// An entry's two parts, both spans into the bytes of its line.
struct LineEntry {
  TextSpan name;         // the line's first word: at most 12 characters
  TextSpan description;  // what is written after it, the line end included
};

/// Applies the line rules to one line (carriage returns dropped, its line
/// feed included if it has one).  True when the line is an entry; `entry`
/// then holds its parts.  Whether the named file exists is the caller's
/// question.
bool parseListLine(TextSpan line, const RunSettings& settings, LineEntry* entry);

#endif  // BLURBIT_CONVERT_LINE_RULE_H_
