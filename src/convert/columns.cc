#include "convert/columns.h"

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

// True when `word` stands at `at` and a column ends right after it.
bool wordAt(const char* text, int at, int length, const char* word, int* end) {
  int i = 0;
  for (; word[i]; ++i)
    if (at + i >= length || text[at + i] != word[i])
      return false;
  if (!endsColumn(text, at + i, length))
    return false;
  *end = at + i;
  return true;
}

// A word that may follow a number without a blank or after one blank: the
// end of the column with it, or -1 when none follows.
int suffixEnd(const char* text, int at, int length, const char* const* words) {
  int end;
  for (int blank = 0; blank < 2; ++blank) {
    int from = at + blank;
    if (blank && !(at < length && isBlank(text[at])))
      break;
    for (int w = 0; words[w]; ++w)
      if (wordAt(text, from, length, words[w], &end))
        return end;
  }
  return -1;
}

const char* const kSizeUnits[] = {"Bytes", "bytes", "KB", "MB", "K", "k", "M", "B", nullptr};
const char* const kHalfDays[] = {"AM", "PM", "am", "pm", nullptr};

// Digits, with a unit directly after them or after one blank.
int sizeEnd(const char* text, int at, int length) {
  int digits = digitsAt(text, at, length);
  if (digits == 0)
    return -1;
  int after = at + digits;
  int unit = suffixEnd(text, after, length, kSizeUnits);
  if (unit >= 0)
    return unit;
  return endsColumn(text, after, length) ? after : -1;
}

// MM-DD-YY, MM/DD/YY, MM-DD-YYYY, MM/DD/YYYY, YY-MM-DD, YYYY-MM-DD and
// YYMMDD, with months 01 to 12 and days 01 to 31.
int dateEnd(const char* text, int at, int length) {
  int first = digitsAt(text, at, length);
  if (first == 6) {
    int end = at + 6;
    bool valid = isMonth(twoDigits(text, at + 2)) && isDay(twoDigits(text, at + 4));
    return valid && endsColumn(text, end, length) ? end : -1;
  }
  if (first != 2 && first != 4)
    return -1;
  int sep = at + first;
  if (sep >= length || (text[sep] != '-' && text[sep] != '/'))
    return -1;
  char mark = text[sep];
  if (digitsAt(text, sep + 1, length) != 2)
    return -1;
  int sep2 = sep + 3;
  if (sep2 >= length || text[sep2] != mark)
    return -1;
  int last = digitsAt(text, sep2 + 1, length);
  int end = sep2 + 1 + last;
  if (!endsColumn(text, end, length))
    return -1;
  int a = first == 2 ? twoDigits(text, at) : -1;
  int b = twoDigits(text, sep + 1);
  if (first == 2 && (last == 2 || last == 4) && isMonth(a) && isDay(b))
    return end;  // month, day, year
  int c = last == 2 ? twoDigits(text, sep2 + 1) : -1;
  if (mark == '-' && last == 2 && isMonth(b) && isDay(c))
    return end;  // year, month, day
  return -1;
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
