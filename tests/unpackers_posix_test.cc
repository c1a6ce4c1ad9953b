// The Linux host's running of an unpacker, asked directly: what only a
// run that lasts shows (its time, after which it is killed).
#if !defined(_WIN32)
#include "platform/unpackers-posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "temp_directory.h"

namespace {

const std::string kUnpacker = std::string(BLURBIT_TEST_UNPACKER_DIR) + "/blurbit_test_unpacker";

TEST(PosixUnpackers, AnUnpackerPastItsTimeIsKilledAndItsFolderEmptied) {
  TempDirectory temporary;
  std::string archive = temporary.put("UPLOAD.ARJ", "");
  if (geteuid() == 0)
    chmod(temporary.host().c_str(), 0755);
  setenv("TMPDIR", temporary.host().c_str(), 1);
  ASSERT_EQ(kUnpackerFound, findPosixUnpacker(kUnpacker.c_str()));
  ASSERT_EQ(0, openPosixUnpackFolder(archive.c_str()));
  UnpackerCommand command = {{kUnpacker.c_str(), "hang", "%a", "FILE_ID.DIZ"}, 4};
  char buffer[64];
  UnpackerRun run = runPosixUnpacker(command, "FILE_ID.DIZ", 1, buffer, sizeof buffer);
  EXPECT_EQ(kUnpackTimedOut, run.answer);
  closePosixUnpackFolder();
  unsetenv("TMPDIR");
  // Only the archive is left: the folder and the member written in it went.
  EXPECT_EQ(std::vector<std::string>{"UPLOAD.ARJ"}, temporary.names());
}

TEST(PosixUnpackers, OnlyProgramsOnPathOrByFullPath) {
  struct Case {
    const char* program;
    int answer;
  } cases[] = {
      {kUnpacker.c_str(), kUnpackerFound},
      {"sh", kUnpackerFound},                      // on PATH
      {"./blurbit_test_unpacker", kUnpackerRefused},  // the current directory's
      {"bin/sh", kUnpackerRefused},
      {"UNZIP.BAT", kUnpackerRefused},
      {"/bin/unpack.cmd", kUnpackerRefused},
      {"no-such-unpacker", kUnpackerMissing},
      {"/no/such/unpacker", kUnpackerMissing},
      {"/etc/passwd", kUnpackerMissing},           // no program
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(c.answer, findPosixUnpacker(c.program));
  }
}

}  // namespace

#endif  // !_WIN32
