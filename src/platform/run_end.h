// Ending the run.
#ifndef BLURBIT_PLATFORM_RUN_END_H_
#define BLURBIT_PLATFORM_RUN_END_H_

/// Writes out pending output, closes open streams and ends the process with
/// `status`: 0 normally, 1 after the help text.
void endRun(int status);

#endif  // BLURBIT_PLATFORM_RUN_END_H_
