// The rule that turns one FILES.BBS line into a DESCRIPT.ION entry.
#ifndef BLURBIT_CONVERT_LINE_RULE_H_
#define BLURBIT_CONVERT_LINE_RULE_H_

#include "platform/platform.h"
#include "run_types.h"

/// Longer list lines are cut to this many characters and their line end.
const int kMaxListLine = 254;

/// An entry's two parts, both spans into the bytes of its line.
struct LineEntry {
  TextSpan name;         // the first word: 12 characters at most, but with /u
  TextSpan description;  // what is written after it, the line end included
  bool columnsDropped;   // /d took size or date columns from its start
};

struct ColumnRun;

/// What the rules make of a line.  The values before kLineEntry index the
/// counts of lines passed over (AreaResult), so they start at 0.
enum LineVerdict {
  kLineNameTooLong,      // a first word of more than 12 characters (79 with /u)
  kLineBeginsWithBlank,  // a space or a tab first: a continued description
  kLineNameAlone,        // no blank after the name, so no description
  kLineNamesAPath,       // "C:..." : a path, not a name in this directory
  kLineEmpty,            // nothing before the line end
  kLineEntry,
};

/// A space or a tab: what ends a name or a designator.
inline bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

/// Applies the line rules to one line (carriage returns dropped, its line
/// feed included if it has one).  kLineEntry when the line is an entry;
/// `entry` then holds its parts.  Whether the named file exists is the
/// caller's question.  With `columns` (/d, the list's own), those columns
/// are dropped after the designator, before the counter.
LineVerdict parseListLine(TextSpan line, const RunSettings& settings, LineEntry* entry,
                          const ColumnRun* columns = nullptr);

#endif  // BLURBIT_CONVERT_LINE_RULE_H_
