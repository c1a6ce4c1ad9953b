// The run driver: banner, switches, areas, conversions, closing message.
#ifndef BLURBIT_MAIN_RUN_H_
#define BLURBIT_MAIN_RUN_H_

#include <stdint.h>

#include "convert/convert.h"
#include "run_types.h"

/// The exit statuses of a run.
const int kRunDone = 0;        // every area converted; --help, --version
const int kRunIncomplete = 2;  // something asked for could not be done

/// The whole run.  Returns the exit status: kRunDone when every area was
/// converted (an empty one included), kRunIncomplete when an area file, an
/// area or a DESCRIPT.ION failed, and the help text's status.
int runBlurbit(int argc, const char* const* argv);

void printBanner();

/// Forms `area` from the current directory and writes the processing line.
/// Returns the count of areas: 1, or 0 when the current directory can't be
/// used.
int16_t currentDirectoryArea(AreaEntry* area);

/// Says that the directory `path`, followed by `name` (which may be ""),
/// is longer than a directory that DESCRIPT.ION fits in.
void sayDirectoryTooLong(const char* path, const char* name);

/// Converts the areas of one directory and finishes with them: the
/// conversion, what /v says of it, and the host's leave of the directory's
/// files.  Every conversion of a run goes through here, whether its areas
/// came from an area file, the current directory or a walk down a tree.
/// True when it came to a usual end.
bool convertAndFinish(const AreaGroup& group, const RunSettings& settings, bool firstArea);

#endif  // BLURBIT_MAIN_RUN_H_
