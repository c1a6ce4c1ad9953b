// What a run in the current directory prints and leaves, shared by the
// end-to-end tests of the conversion.
#ifndef BLURBIT_TESTS_CONVERT_E2E_SUPPORT_H_
#define BLURBIT_TESTS_CONVERT_E2E_SUPPORT_H_

#include <sys/stat.h>

#include <string>

#include "e2e_harness.h"

/// The whole standard output of a run whose current directory shows as
/// `dosDirectory` ("Z:\tmp\x"): banner, processing line, `conversion` (the
/// conversion's own messages, LF line ends) and the closing message.
inline std::string runOutputFor(const std::string& dosDirectory, const std::string& conversion) {
  return bannerText() + consoleText("\nProcessing " + dosDirectory + "\\files.bbs" + conversion +
                             "\n\nDone! Good luck, and win awards!\n");
}

/// The same for a scratch directory under the default drive table (Z: is /).
inline std::string runOutputIn(const std::string& hostDirectory, const std::string& conversion) {
  return runOutputFor(dosPathOf(hostDirectory), conversion);
}

/// What an area converts to when both files open: area 0's line.
inline const char* findingLine() {
  return "\nFinding/writing descriptions...";
}

/// The mode a new file gets from the umask that the program inherits.
inline int newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return static_cast<int>(0666 & ~mask);
}

#endif  // BLURBIT_TESTS_CONVERT_E2E_SUPPORT_H_
