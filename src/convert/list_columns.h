// The columns of one whole list (/d): read once through the line rules
// before it is converted.
#ifndef BLURBIT_CONVERT_LIST_COLUMNS_H_
#define BLURBIT_CONVERT_LIST_COLUMNS_H_

#include "convert/columns.h"
#include "run_types.h"

/// Reads the list at `listPath` once, as the line rules of `settings` take
/// it, and decides its columns into `run`.  False when the list could not
/// be read to its end (`run` then says none); a list that can't be opened
/// has none.
bool decideListColumns(const char* listPath, const RunSettings& settings, ColumnRun* run);

#endif  // BLURBIT_CONVERT_LIST_COLUMNS_H_
