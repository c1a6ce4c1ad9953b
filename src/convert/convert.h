// One file area: FILES.BBS in, a fresh hidden DESCRIPT.ION out.
#ifndef BLURBIT_CONVERT_CONVERT_H_
#define BLURBIT_CONVERT_CONVERT_H_

#include "convert/columns.h"
#include "convert/line_rule.h"
#include "platform/platform.h"
#include "run_types.h"

/// What became of one area.
enum AreaOutcome {
  // The area was converted: a usual end of the run.
  kAreaWritten,        // DESCRIPT.ION written and hidden
  kAreaEmptyDeleted,   // no listed file exists: DESCRIPT.ION deleted
  kAreaNoList,         // the directory holds no FILES.BBS (yet)
  // Something asked for could not be done.
  kAreaNoDirectory,      // the area's directory does not exist
  kAreaNoListDirectory,  // the directory of a list kept elsewhere does not
  kAreaListUnopened,     // FILES.BBS is there but can't be opened
  kAreaReadOnly,         // DESCRIPT.ION is read-only and was left alone
  kAreaOldTooLarge,      // /k: the old DESCRIPT.ION holds more than fits; left alone
  kAreaOldUnreadable,    // /k: the old DESCRIPT.ION could not be read; left alone
  kAreaUnopened,         // DESCRIPT.ION can't be created
  kAreaReadFailed,       // the list could not be read to its end
  kAreaWriteFailed,      // the new DESCRIPT.ION could not be written whole
  kAreaHideFailed,       // written, but not hidden
  kAreaDeleteFailed,     // came out empty, but could not be deleted
  kAreaSizeUnknown,      // written, but its size could not be found
};

/// The outcome and the counts of the lines of the list.
struct AreaResult {
  AreaOutcome outcome;
  long written;                  // DESCRIPT.ION lines
  long kept;                     // of them, entries kept from the old one (/k)
  long passedOver[kLineEmpty];   // lines passed over, by LineVerdict
  long notFound;                 // entries whose file is not in the area
  ColumnRun columns;             // /d: the columns that the list has
  long columnsDropped;           // DESCRIPT.ION lines that lost them
};

/// True when the area came to a usual end.
inline bool areaConverted(const AreaResult& result) {
  return result.outcome <= kAreaNoList;
}

/// Converts `area` with the run's options, reporting its own failures on
/// standard output.  The first area of a run says that the descriptions are
/// being found and written.
AreaResult convertArea(const AreaEntry& area, const RunSettings& settings, bool firstArea);

/// True when the entry's file is in the area's directory (or the options
/// skip the test).
bool listedFileExists(const AreaEntry& area, const RunSettings& settings, TextSpan name);

/// Appends the entry's line: its name, one space and its description.
void writeDescriptionLine(TextStream* output, const LineEntry& entry);

/// Makes hidden the only attribute of the file at `path`, if it exists.
/// 0 on success or when there is no such file.
int hideFile(const char* path);

/// True when the directory named by `path` (with or without its final
/// backslash) exists.
bool directoryExists(const char* path);

#endif  // BLURBIT_CONVERT_CONVERT_H_
