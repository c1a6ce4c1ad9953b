// The switches and the help text.
#ifndef BLURBIT_MAIN_COMMAND_LINE_H_
#define BLURBIT_MAIN_COMMAND_LINE_H_

/// Applies each argument (the program's name not among them) to g_settings.
/// Returns -1 when the run goes on, or the exit status (1) after the help
/// text has been written.
int applyArguments(int count, const char* const* arguments);

/// Applies the arguments; on /? or a usage error ends the run with status 1.
void parseCommandLine(int count, const char* const* arguments);

void printHelp();

#endif  // BLURBIT_MAIN_COMMAND_LINE_H_
