// The run driver: banner, switches, areas, conversions, closing message.
#ifndef BLURBIT_MAIN_RUN_H_
#define BLURBIT_MAIN_RUN_H_

#include <stdint.h>

#include "run_types.h"

/// The whole run.  Returns the exit status: 0 after the closing message, 1
/// after the help text.
int runBlurbit(int argc, const char* const* argv);

void printBanner();

/// Forms `area` from the current directory and writes the processing line.
/// Returns the count of areas: 1, or 0 when the current directory can't be
/// used.
int16_t currentDirectoryArea(AreaEntry* area);

#endif  // BLURBIT_MAIN_RUN_H_
