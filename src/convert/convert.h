// One file area: FILES.BBS in, a fresh hidden DESCRIPT.ION out.
#ifndef BLURBIT_CONVERT_CONVERT_H_
#define BLURBIT_CONVERT_CONVERT_H_

#include "convert/line_rule.h"
#include "platform/platform.h"
#include "run_types.h"

/// Converts `area` with the run's options, reporting its own failures on
/// standard output.  The first area of a run says that the descriptions are
/// being found and written.
void convertArea(const AreaEntry& area, const RunSettings& settings, bool firstArea);

/// True when the entry's file is in the area's directory (or the options
/// skip the test).
bool listedFileExists(const AreaEntry& area, const RunSettings& settings, TextSpan name);

/// Appends the entry's line: its name, one space and its description.
void writeDescriptionLine(TextStream* output, const LineEntry& entry);

/// Makes hidden the only attribute of the file at `path`, if it exists.
void hideFile(const char* path);

#endif  // BLURBIT_CONVERT_CONVERT_H_
