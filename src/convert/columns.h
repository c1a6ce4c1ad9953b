// Size and date columns (/d): many lists that Maximus did not write (the
// BBS CD-ROMs, other BBS packages, archive indexes) put a file's size, its
// date, or both, between the name and the text.  Whether a list has them is
// decided once, from all of its entry lines; then they are dropped from
// every entry line that begins with them.
#ifndef BLURBIT_CONVERT_COLUMNS_H_
#define BLURBIT_CONVERT_COLUMNS_H_

#include "platform/platform.h"
#include "run_types.h"

/// What a column may be.  A value may be of two kinds: "920817" is a size
/// and a date.
enum ColumnKind {
  kColumnDate,  // 03-27-92, 3/7/94, 1992-03-27, 920327, 27.03.94, Mar 27 1994, 27-Mar-94
  kColumnTime,  // 06:34, 06:34:10, 06:34 PM
  kColumnSize,  // 55475, 1,234,567, 1.234.567, 190K, 120kb, 1.2M, 11258 Bytes
  kColumnKinds
};

/// The most columns looked at before a description's text: a date, a time
/// and a size is the longest run that lists give.
const int kMaxColumns = 3;
/// Every run of one to kMaxColumns kinds.
const int kColumnRuns = 3 + 9 + 27;

/// The columns that a list puts before its descriptions.
struct ColumnRun {
  int count;  // 0: the list has none
  ColumnKind kinds[kMaxColumns];
};

/// What the entry lines of a list began with, gathered line by line.
struct ColumnTally {
  long described;                // entry lines with a description
  long beginsWith[kColumnRuns];  // of them, those that begin with each run
};

void startTally(ColumnTally* tally);

/// Counts one entry line's description (after its designator, counters
/// included, the line end too if it has one).
void tallyDescription(ColumnTally* tally, TextSpan description);

/// The run that at least three quarters of the described lines, and at
/// least three, begin with: the longest such run; none when no run is that
/// common.
ColumnRun decideColumns(const ColumnTally& tally);

/// The number of characters at the start of `text` that the columns of
/// `run` and the blanks after them take up; 0 when `text` does not begin
/// with them.
int columnsLength(const ColumnRun& run, const char* text, int length);

/// Adds the kinds of `run` that `kinds` lacks to its end, so that it names
/// each kind once, in the order in which they were first given.
void addColumnKinds(ColumnRun* kinds, const ColumnRun& run);

#endif  // BLURBIT_CONVERT_COLUMNS_H_
