// What /v says about each area once it has been converted.
#ifndef BLURBIT_MAIN_AREA_REPORT_H_
#define BLURBIT_MAIN_AREA_REPORT_H_

#include "convert/convert.h"
#include "run_types.h"

/// Writes one line saying what became of `area`, and, when list lines were
/// passed over, one more saying how many and why.  `longNames`: the run
/// kept names longer than 12 characters (/u).
void reportArea(const AreaEntry& area, const AreaResult& result, bool longNames);

/// The same for the areas of one directory, converted together: one line
/// for the directory, naming its areas by their places among those found.
void reportGroup(const AreaGroup& group, const AreaResult& result, bool longNames);

#endif  // BLURBIT_MAIN_AREA_REPORT_H_
