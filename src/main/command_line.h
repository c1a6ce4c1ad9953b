// The switches and the help text.
#ifndef BLURBIT_MAIN_COMMAND_LINE_H_
#define BLURBIT_MAIN_COMMAND_LINE_H_

#include "run_types.h"

/// Applies each argument (the program's name not among them) to `settings`.
/// Returns -1 when the run goes on, or the exit status (1) after the help
/// text has been written.
int parseCommandLine(int count, const char* const* arguments, RunSettings* settings);

void printHelp();

#endif  // BLURBIT_MAIN_COMMAND_LINE_H_
