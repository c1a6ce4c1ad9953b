// Runs the built program in a scratch directory tree and reads back what it
// left: standard output, exit status, file bytes and DOS attributes.
#ifndef BLURBIT_TESTS_E2E_HARNESS_H_
#define BLURBIT_TESTS_E2E_HARNESS_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "line_ends.h"

struct RunResult {
  std::string output;  // standard output, byte for byte
  int status = -1;     // exit status, or -1 if it did not exit normally
  int signal = 0;      // the signal that ended it, or 0
  bool timedOut = false;  // it ran past its time and was killed
};

/// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
/// when the object goes.
class ScratchTree {
 public:
  ScratchTree();
  ~ScratchTree();
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  const std::string& root() const { return root_; }
  /// root() joined with a relative path.
  std::string path(const std::string& relative) const;
  /// Writes a file, making its directories; returns its host path.
  std::string write(const std::string& relative, const std::string& bytes);
  std::string makeDirectory(const std::string& relative);

 private:
  std::string root_;
};

/// Runs the program under test with `arguments` in `directory`.  HOME is a
/// scratch folder with no Wine prefix, so Z: is "/" and the only drive,
/// unless `environment` ("NAME=value" entries, added last) says otherwise.
RunResult runProgram(const std::string& directory,
                     const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {});

/// Under Wine: the environment entry "WINEPREFIX=<prefix>" for a prefix
/// of the test's own, made from the session's whole one, whose %TEMP% and
/// %TMP% are the host folder `temporary`, so that what blurbit.exe leaves
/// there is the test's alone to see (the session's prefix has one %TEMP%
/// for all the suite's shards; Wine takes these two from the registry,
/// never from the environment).  "" where there is no whole prefix to copy.
std::string winePrefixWithTemporary(const std::string& prefix, const std::string& temporary);

/// How runProgramWith() runs the program.
struct RunOptions {
  std::vector<std::string> environment;  // as for runProgram()
  /// A command put before the program, e.g. {"prlimit", "--fsize=4096", "--"}.
  std::vector<std::string> wrapper;
  /// Past this the program is killed and the result says timedOut.
  int timeoutSeconds = 60;
  /// Called once the program has started, before its output is read.
  std::function<void(pid_t)> whileRunning;
};

/// runProgram() with a time limit, a wrapper command and a hook.
RunResult runProgramWith(const std::string& directory, const std::vector<std::string>& arguments,
                         const RunOptions& options);

/// The program's path and the command that runs it (empty, or e.g. "wine").
std::string programPath();
std::string programRunner();
/// True when the program runs through a runner: blurbit.exe under Wine.
/// The expected output stays the same there; only a test whose setup that
/// host cannot see (a drive table of the test's own, attribute values that
/// only the Linux host reads) skips, with SKIP_UNDER_RUNNER("why").
bool runsUnderRunner();
#define SKIP_UNDER_RUNNER(why)                                         \
  do {                                                                 \
    if (runsUnderRunner())                                             \
      GTEST_SKIP() << "not for " << programRunner() << ": " << (why);  \
  } while (0)

/// The name that a run gives a DESCRIPT.ION spelt `old` on disk: on Linux
/// descript.ion in lower case, the one spelling that Double Commander
/// reads there; Windows keeps the old one's spelling.
inline std::string replacedSpelling(const std::string& old) {
  return runsUnderRunner() ? old : "descript.ion";
}

std::string readBytes(const std::string& path);
bool fileExists(const std::string& path);

/// The folder of real file lists and area files: $BLURBIT_REALDATA_DIR, else
/// the one the tests were built with (../shared/realdata beside the clone).
std::string realDataDirectory();
/// "" when each of `files` (paths under `folder`) is there, else what is
/// missing, naming the folder.
std::string missingRealData(const std::string& folder, const std::vector<std::string>& files);
/// True where the environment says CI=true: a run there must include the
/// real data, the only check of the area records that shares nothing with
/// the program's own constants.
bool realDataRequired();
/// Skips the test when real data it needs is missing, saying where it
/// looked; under CI=true that fails instead.
#define NEED_REAL_DATA(folder, ...)                                              \
  do {                                                                           \
    const std::string missing_ = missingRealData((folder), {__VA_ARGS__});      \
    if (!missing_.empty()) {                                                     \
      if (realDataRequired())                                                    \
        FAIL() << missing_ << " (CI=true: the real data must be there)";         \
      GTEST_SKIP() << missing_ << " (this test runs only with the real data)";   \
    }                                                                            \
  } while (0)
/// The user.DOSATTRIB value, or "" where there is none.
std::string dosAttributes(const std::string& path);
/// Sets user.DOSATTRIB, as Wine reads it ("0x2": hidden).  True on success.
bool setDosAttributes(const std::string& path, const std::string& value);
/// The DOS attribute bits that user.DOSATTRIB holds ("0x2" gives 2), with
/// the archive bit (0x20) masked off, since Wine adds it; -1 where there is
/// no such attribute.
int dosAttributeBits(const std::string& path);
/// Permission bits (07777), or -1.
int fileMode(const std::string& path);
/// The names in a directory, sorted, without "." and "..".
std::vector<std::string> listDirectory(const std::string& path);
/// The names in a directory that the Linux build's temporary files take
/// (".blurbit-XXXXXX"), sorted.
std::vector<std::string> temporaries(const std::string& directory);

/// What the program writes before anything else.
std::string bannerText();
/// The DOS view of a host path under the default drive table: "Z:\tmp\x".
std::string dosPathOf(const std::string& hostPath);
/// Text as the program under test writes it to its console: LF alone on
/// Linux, CR LF for blurbit.exe under Wine.
std::string consoleText(const std::string& text);

#endif  // BLURBIT_TESTS_E2E_HARNESS_H_
