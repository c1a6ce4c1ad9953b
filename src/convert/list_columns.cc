#include "convert/list_columns.h"

#include "convert/line_rule.h"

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
