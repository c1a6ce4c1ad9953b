// The run driver: banner, switches, areas, conversions, closing message.
#ifndef BLURBIT_MAIN_RUN_H_
#define BLURBIT_MAIN_RUN_H_

#include <stdint.h>

/// The whole run.  Returns the exit status (0) after the closing message;
/// the help text ends the run inside parseCommandLine() instead.
int runBlurbit(int argc, const char* const* argv);

void printBanner();

/// Forms area 0 from the current directory and writes the processing line.
/// Returns the count of areas: 1, or 0 when the current directory can't be
/// used.
int16_t currentDirectoryArea();

#endif  // BLURBIT_MAIN_RUN_H_
