#include "convert/columns.h"

#include <string.h>

namespace {

// A space or a tab, as the line rules read them.
bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Where the runs of each length begin among the tally's counts: the runs
// of one kind first, then those of two, and so on.
const int kRunOffset[kMaxColumns] = {0, 3, 3 + 9};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A column ends at a blank, at the line end or at the end of the text.
bool endsColumn(const char* text, int at, int length) {
  return at >= length || isBlank(text[at]) || text[at] == '\n';
}

int skipBlanks(const char* text, int at, int length) {
  while (at < length && isBlank(text[at]))
    ++at;
  return at;
}

// Out of line on MS-DOS, here and in shapeStepEnd: that build's code
// segment is nearly full, and each call inlined would copy it again.
#if defined(BLURBIT_MSDOS)
#define BLURBIT_OUT_OF_LINE __attribute__((noinline))
#else
#define BLURBIT_OUT_OF_LINE
#endif

BLURBIT_OUT_OF_LINE int digitsAt(const char* text, int at, int length) {
  int n = 0;
  while (at + n < length && isDigit(text[at + n]))
    ++n;
  return n;
}

int twoDigits(const char* text, int at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Words after a number, each ended by "|".
const char kSizeUnits[] = "BYTES|KB|MB|K|M|B|";
const char kHalfDays[] = "AM|PM|";

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A word of `words` (in capitals) at `at`, in any case, that a column's
// end follows: the end of the word, or -1.
int wordEnd(const char* text, int at, int length, const char* words) {
  char first = at < length ? upperCase(text[at]) : 0;
  if (first < 'A' || first > 'Z')
    return -1;  // as after most numbers
  while (*words) {
    int i = 0;
    while (words[i] != '|' && at + i < length && upperCase(text[at + i]) == words[i])
      ++i;
    if (words[i] == '|' && endsColumn(text, at + i, length))
      return at + i;
    while (*words++ != '|') {
    }
  }
  return -1;
}

// A word of `words` (a unit, AM or PM) directly after a number or after
// one blank: the end of the column with it, or -1 when none follows.
int suffixEnd(const char* text, int at, int length, const char* words) {
  int end = wordEnd(text, at, length, words);
  if (end < 0 && at < length && isBlank(text[at]))
    end = wordEnd(text, at + 1, length, words);
  return end;
}

// A thousands separator, or a decimal one, at `at`.
bool separatorAt(const char* text, int at, int length) {
  return at < length && (text[at] == ',' || text[at] == '.');
}

// A size: digits with a unit ("190K", "120kb", "1.2M", "11258 Bytes"), or
// without one at least three digits ("977") or digits grouped by
// thousands ("1,234,567", "1.234.567").  No list gives a file's size as
// one or two bare digits: those begin a title ("3 in a row").
int sizeEnd(const char* text, int at, int length) {
  int digits = digitsAt(text, at, length);
  int end = at + digits;
  bool grouped = false;
  while (digits && separatorAt(text, end, length) && digitsAt(text, end + 1, length) == 3) {
    end += 4;
    grouped = true;
  }
  int fraction = separatorAt(text, end, length) ? digitsAt(text, end + 1, length) : 0;
  int unit = suffixEnd(text, end + (fraction ? fraction + 1 : 0), length, kSizeUnits);
  if (digits == 0 || unit >= 0 || fraction)
    return digits ? unit : -1;
  bool sized = grouped ? digits <= 3 : digits >= 3;
  return sized && endsColumn(text, end, length) ? end : -1;
}

// The shapes of dates and times, each ended by "|".  M and D are a month
// and a day of one or two digits, Y a year of two or four; in lower case,
// two digits exactly: m and d, y a year, h an hour, i minutes or seconds.
// A is a month's short name, a blank one or more blanks, and any other
// character stands for itself.  The day comes first only before a dot
// (27.03.94); "1.234.567" is a size, no date.  Those that begin with a
// month's name stand apart: a date begins with a digit or a letter.
const char kDateShapes[] = "M-D-Y|M/D/Y|D.M.Y|D-A-Y|Y-M-D|ymd|";
const char kNamedDateShapes[] = "A D Y|";
const char kTimeShapes[] = "h:i:i|h:i|";
const char kMonths[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

// The short name of a month at `at`, in any case.
bool monthAt(const char* text, int at, int length) {
  for (int m = 0; m < 36; m += 3) {
    int i = 0;
    while (i < 3 && at + i < length && upperCase(text[at + i]) == kMonths[m + i])
      ++i;
    if (i == 3)
      return true;
  }
  return false;
}

// One character of a shape, at `at` in the text: where it ends, or -1.
BLURBIT_OUT_OF_LINE int shapeStepEnd(char letter, const char* text, int at, int length) {
  if (letter == ' ')
    return at < length && isBlank(text[at]) ? skipBlanks(text, at, length) : -1;
  if (letter == 'A')
    return monthAt(text, at, length) ? at + 3 : -1;
  if (letter < 'A')
    return at < length && text[at] == letter ? at + 1 : -1;
  int digits = digitsAt(text, at, length);
  if (letter >= 'a') {
    if (digits < 2)
      return -1;
    digits = 2;  // the first two of more
  } else if (letter == 'Y' ? digits != 2 && digits != 4 : digits < 1 || digits > 2) {
    return -1;
  }
  if (letter == 'Y' || letter == 'y')
    return at + digits;
  int value = digits == 1 ? text[at] - '0' : twoDigits(text, at);
  int high = (letter | 0x20) == 'm' ? 12 : letter == 'h' ? 23 : letter == 'i' ? 59 : 31;
  return value <= high && (value > 0 || letter == 'h' || letter == 'i') ? at + digits : -1;
}

// The end of the first of `shapes` that the text at `start` has, with a
// column's end after it where `ended` asks for one; -1 when it has none.
int shapeEnd(const char* shapes, const char* text, int start, int length, bool ended) {
  const char* s = shapes;
  while (*s) {
    int at = start;
    for (; *s != '|' && at >= 0; ++s)
      at = shapeStepEnd(*s, text, at, length);
    if (at >= 0 && (!ended || endsColumn(text, at, length)))
      return at;
    while (*s++ != '|') {
    }
  }
  return -1;
}

// HH:MM or HH:MM:SS, with AM or PM directly after it or after one blank.
int timeEnd(const char* text, int at, int length) {
  int end = shapeEnd(kTimeShapes, text, at, length, false);
  if (end < 0)
    return -1;
  int halfDay = suffixEnd(text, end, length, kHalfDays);
  if (halfDay >= 0)
    return halfDay;
  return endsColumn(text, end, length) ? end : -1;
}

// The end of a column of `kind` that starts at `at`, or -1.
int columnEnd(ColumnKind kind, const char* text, int at, int length) {
  // Every column begins with a digit, but a date with its month's name:
  // most descriptions, which begin with a word, are told at once.
  char first = at < length ? upperCase(text[at]) : 0;
  if (!isDigit(first) && !(kind == kColumnDate && first >= 'A' && first <= 'Z'))
    return -1;
  switch (kind) {
    case kColumnDate: {
      // A date begins with a month's name or with one, two, four or six
      // digits: most sizes are told at once.
      int digits = digitsAt(text, at, length);
      if (digits == 3 || digits == 5 || digits > 6)
        return -1;
      return shapeEnd(digits ? kDateShapes : kNamedDateShapes, text, at, length, true);
    }
    case kColumnTime:
      return timeEnd(text, at, length);
    default:
      return sizeEnd(text, at, length);
  }
}

// Counts every run of kinds that the text from `at` on begins with, after
// the `depth` columns of `code` before it.
void tallyFrom(ColumnTally* tally, const char* text, int at, int length, int depth, int code) {
  if (depth == kMaxColumns)
    return;
  for (int k = 0; k < kColumnKinds; ++k) {
    int end = columnEnd(static_cast<ColumnKind>(k), text, at, length);
    if (end < 0)
      continue;
    int run = code * kColumnKinds + k;
    ++tally->beginsWith[kRunOffset[depth] + run];
    tallyFrom(tally, text, skipBlanks(text, end, length), length, depth + 1, run);
  }
}

}  // namespace

void startTally(ColumnTally* tally) {
  tally->described = 0;
  for (int i = 0; i < kColumnRuns; ++i)
    tally->beginsWith[i] = 0;
}

void tallyDescription(ColumnTally* tally, TextSpan description) {
  const char* text = description.data;
  int length = description.length;
  int at = skipBlanks(text, 0, length);
  if (at >= length || text[at] == '\n')
    return;  // no description
  ++tally->described;
  tallyFrom(tally, text, at, length, 0, 0);
}

ColumnRun decideColumns(const ColumnTally& tally) {
  ColumnRun run;
  run.count = 0;
  // The longest run that enough lines share; of two that both qualify
  // (values of two kinds), the more common, else the date.
  for (int columns = kMaxColumns; columns >= 1 && run.count == 0; --columns) {
    int runs = 1;
    for (int i = 0; i < columns; ++i)
      runs *= kColumnKinds;
    long best = 0;
    int bestCode = -1;
    for (int code = 0; code < runs; ++code) {
      long n = tally.beginsWith[kRunOffset[columns - 1] + code];
      if (n >= 3 && n * 4 >= tally.described * 3 && n > best) {
        best = n;
        bestCode = code;
      }
    }
    if (bestCode < 0)
      continue;
    run.count = columns;
    for (int i = columns - 1; i >= 0; --i) {
      run.kinds[i] = static_cast<ColumnKind>(bestCode % kColumnKinds);
      bestCode /= kColumnKinds;
    }
  }
  return run;
}

int columnsLength(const ColumnRun& run, const char* text, int length) {
  if (run.count == 0)
    return 0;
  int at = skipBlanks(text, 0, length);
  for (int i = 0; i < run.count; ++i) {
    int end = columnEnd(run.kinds[i], text, at, length);
    if (end < 0)
      return 0;
    at = skipBlanks(text, end, length);
  }
  return at;
}

void addColumnKinds(ColumnRun* kinds, const ColumnRun& run) {
  for (int i = 0; i < run.count; ++i) {
    bool seen = false;
    for (int k = 0; k < kinds->count; ++k)
      seen = seen || kinds->kinds[k] == run.kinds[i];
    if (!seen && kinds->count < kMaxColumns)
      kinds->kinds[kinds->count++] = run.kinds[i];
  }
}
