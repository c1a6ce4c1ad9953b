#include "convert/columns.h"

#include <string.h>

#include "convert/line_rule.h"

namespace {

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

int digitsAt(const char* text, int at, int length) {
  int n = 0;
  while (at + n < length && isDigit(text[at + n]))
    ++n;
  return n;
}

int twoDigits(const char* text, int at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool isMonth(int n) {
  return n >= 1 && n <= 12;
}

bool isDay(int n) {
  return n >= 1 && n <= 31;
}

const char* const kSizeUnits[] = {"BYTES", "KB", "MB", "K", "M", "B", nullptr};
const char* const kHalfDays[] = {"AM", "PM", nullptr};

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A number in groups of digits with one mark between them ("1,234,567",
// "27.03.94", "3/7/94"): its groups' lengths and the values of the first
// three.  A mark that no digit follows ends the number before it.
struct Groups {
  int count;
  int digits[4];
  int value[3];
  char mark;
  int end;
};

void readGroups(const char* text, int at, int length, const char* marks, Groups* g) {
  g->count = 0;
  g->mark = 0;
  for (;;) {
    int n = digitsAt(text, at, length);
    if (n == 0)
      break;
    if (g->count < 3) {
      int value = 0;
      for (int i = 0; i < n && i < 4; ++i)
        value = value * 10 + (text[at + i] - '0');
      g->value[g->count] = value;
    }
    g->digits[g->count++] = n;
    at += n;
    g->end = at;
    char c = at < length ? text[at] : 0;
    if (g->count == 4 || !c || !strchr(marks, c) || (g->mark && c != g->mark) ||
        digitsAt(text, at + 1, length) == 0)
      break;
    g->mark = c;
    ++at;
  }
}

// A word of `words` (in capitals) at `at`, regardless of case, that a
// column's end or `next` follows: the end of the word, or -1.
int wordEnd(const char* text, int at, int length, const char* const* words, char next) {
  for (int w = 0; words[w]; ++w) {
    int i = 0;
    while (words[w][i] && at + i < length && upperCase(text[at + i]) == words[w][i])
      ++i;
    int end = at + i;
    if (!words[w][i] && (endsColumn(text, end, length) || (end < length && text[end] == next)))
      return end;
  }
  return -1;
}

// A word of `words` (a unit, AM or PM) directly after a number or after
// one blank: the end of the column with it, or -1 when none follows.
int suffixEnd(const char* text, int at, int length, const char* const* words) {
  int end = wordEnd(text, at, length, words, 0);
  if (end < 0 && at < length && isBlank(text[at]))
    end = wordEnd(text, at + 1, length, words, 0);
  return end >= 0 && endsColumn(text, end, length) ? end : -1;
}

// A size: digits with a unit ("190K", "120kb", "1.2M", "11258 Bytes"), or
// without one at least three digits ("977") or digits grouped by
// thousands ("1,234,567", "1.234.567").  No list gives a file's size as
// one or two bare digits: those begin a title ("3 in a row").
int sizeEnd(const char* text, int at, int length) {
  Groups g;
  readGroups(text, at, length, ",.", &g);
  if (g.count == 0)
    return -1;
  int unit = suffixEnd(text, g.end, length, kSizeUnits);
  if (unit >= 0)
    return unit;
  if (!endsColumn(text, g.end, length))
    return -1;
  bool sized = g.count == 1 ? g.digits[0] >= 3 : g.digits[0] <= 3;
  for (int i = 1; i < g.count; ++i)
    sized = sized && g.digits[i] == 3;
  return sized ? g.end : -1;
}

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",  "JUL",
                               "AUG", "SEP", "OCT", "NOV", "DEC", nullptr};

bool isYear(int digits) {
  return digits == 2 || digits == 4;
}

// A day of one or two digits and the blanks after it, then a year of two
// or four digits that ends the column: "27 1994" of "Mar 27 1994".
int dayAndYearEnd(const char* text, int at, int length) {
  Groups g;
  readGroups(text, at, length, "", &g);
  if (g.count == 0 || g.digits[0] > 2 || !isDay(g.value[0]) || g.end >= length ||
      !isBlank(text[g.end]))
    return -1;
  int year = skipBlanks(text, g.end, length);
  int digits = digitsAt(text, year, length);
  return isYear(digits) && endsColumn(text, year + digits, length) ? year + digits : -1;
}

// Three groups of digits: MM-DD-YY and MM/DD/YYYY (a month or a day of one
// digit too: 3/7/94), YY-MM-DD and YYYY-MM-DD, and the European DD.MM.YY
// and DD.MM.YYYY.  Groups of three digits ("1.234.567") are a size.
bool isDateOfThree(const Groups& g) {
  const int* d = g.digits;
  const int* v = g.value;
  bool shortFirst = d[0] <= 2 && d[1] <= 2 && isYear(d[2]);
  if (g.mark == '.')
    return shortFirst && isDay(v[0]) && isMonth(v[1]);
  if (shortFirst && isMonth(v[0]) && isDay(v[1]))
    return true;  // month, day, year
  return g.mark == '-' && isYear(d[0]) && d[1] == 2 && d[2] == 2 && isMonth(v[1]) && isDay(v[2]);
}

// A date: the forms of isDateOfThree, YYMMDD, Mar 27 1994 and 27-Mar-94,
// with months 1 to 12 and days 1 to 31.
int dateEnd(const char* text, int at, int length) {
  int month = wordEnd(text, at, length, kMonths, 0);
  if (month >= 0)
    return month < length && isBlank(text[month])
               ? dayAndYearEnd(text, skipBlanks(text, month, length), length)
               : -1;
  Groups g;
  readGroups(text, at, length, "-/.", &g);
  if (g.count == 1 && g.digits[0] == 6) {
    bool valid = isMonth(twoDigits(text, at + 2)) && isDay(twoDigits(text, at + 4));
    return valid && endsColumn(text, g.end, length) ? g.end : -1;
  }
  if (g.count == 1 && g.digits[0] <= 2 && isDay(g.value[0]) && g.end < length &&
      text[g.end] == '-') {
    month = wordEnd(text, g.end + 1, length, kMonths, '-');
    int year = month + 1;
    int digits = month >= 0 ? digitsAt(text, year, length) : 0;
    return month >= 0 && text[month] == '-' && isYear(digits) &&
                   endsColumn(text, year + digits, length)
               ? year + digits
               : -1;
  }
  return g.count == 3 && isDateOfThree(g) && endsColumn(text, g.end, length) ? g.end : -1;
}

// HH:MM or HH:MM:SS, with AM or PM directly after it or after one blank.
int timeEnd(const char* text, int at, int length) {
  if (digitsAt(text, at, length) != 2 || at + 2 >= length || text[at + 2] != ':' ||
      digitsAt(text, at + 3, length) != 2)
    return -1;
  bool valid = twoDigits(text, at) <= 23 && twoDigits(text, at + 3) <= 59;
  int after = at + 5;
  if (after < length && text[after] == ':') {
    if (digitsAt(text, after + 1, length) != 2)
      return -1;
    valid = valid && twoDigits(text, after + 1) <= 59;
    after += 3;
  }
  if (!valid)
    return -1;
  int halfDay = suffixEnd(text, after, length, kHalfDays);
  if (halfDay >= 0)
    return halfDay;
  return endsColumn(text, after, length) ? after : -1;
}

// The end of a column of `kind` that starts at `at`, or -1.
int columnEnd(ColumnKind kind, const char* text, int at, int length) {
  switch (kind) {
    case kColumnDate:
      return dateEnd(text, at, length);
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

bool decideListColumns(const char* listPath, const RunSettings& settings, ColumnRun* run) {
  run->count = 0;
  TextStream* list = openText(listPath, "r");
  if (!list)
    return true;  // the conversion itself reports it
  // Static: the MS-DOS stack is small.
  static ColumnTally tally;
  startTally(&tally);
  // The columns stand before a counter: the description is looked at as
  // it stands after the designator.
  RunSettings rules = settings;
  rules.stripCounters = false;
  TextSpan line;
  LineEntry entry;
  while (!textAtEnd(list) && !textFailed(list)) {
    if (readLineSpan(list, kMaxListLine, &line) &&
        parseListLine(line, rules, &entry) == kLineEntry)
      tallyDescription(&tally, entry.description);
  }
  bool read = !textFailed(list);
  closeText(list);
  if (read)
    *run = decideColumns(tally);
  return read;
}
