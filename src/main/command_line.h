// The switches and the help text.
#ifndef BLURBIT_MAIN_COMMAND_LINE_H_
#define BLURBIT_MAIN_COMMAND_LINE_H_

#include "platform/platform.h"
#include "run_types.h"

/// Applies each argument (the program's name not among them) to `settings`.
/// Returns -1 when the run goes on, or the exit status after the help text
/// (0 for --help, 1 for /? and a usage error) or the version (0) has been
/// written.
int parseCommandLine(const CommandArguments& arguments, RunSettings* settings);
inline int parseCommandLine(int count, const char* const* arguments, RunSettings* settings) {
  return parseCommandLine(CommandArguments{count, arguments, nullptr}, settings);
}

/// True when the arguments, applied in order, come to --version before
/// anything else ends the run: then nothing but the version is written.
bool asksForVersion(const CommandArguments& arguments);
inline bool asksForVersion(int count, const char* const* arguments) {
  return asksForVersion(CommandArguments{count, arguments, nullptr});
}

/// Writes "blurbit <version>" and a line end.
void printVersion();

void printHelp();

#endif  // BLURBIT_MAIN_COMMAND_LINE_H_
