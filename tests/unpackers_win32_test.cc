// The Windows host's running of an unpacker, asked directly: what only a
// run that lasts shows (its time, after which its job is killed; a Ctrl-C,
// which kills it at once), and the folder it ran in gone afterwards.
// Built for Windows only.
#ifdef _WIN32
#include "platform/unpackers-win32.h"

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kUnpacker =
    std::string(BLURBIT_TEST_UNPACKER_DIR) + "\\blurbit_test_unpacker.exe";

// The test unpackers that this process started and that still run.
std::vector<DWORD> unpackersStillRunning() {
  std::vector<DWORD> running;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return running;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (entry.th32ParentProcessID == GetCurrentProcessId() &&
        _stricmp(entry.szExeFile, "blurbit_test_unpacker.exe") == 0)
      running.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return running;
}

// %TEMP% for the test: a fresh folder of its own, holding an archive.
class Win32Unpackers : public testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(sizeof base, base));
    for (int n = 0; n < 1000 && folder_.empty(); ++n) {
      std::string candidate = std::string(base) + "bbu" +
                              std::to_string(GetCurrentProcessId() % 10000) + "-" +
                              std::to_string(n);
      if (CreateDirectoryA(candidate.c_str(), nullptr))
        folder_ = candidate;
    }
    ASSERT_FALSE(folder_.empty());
    DWORD length = GetEnvironmentVariableA("TEMP", oldTemp_, sizeof oldTemp_);
    hadTemp_ = length > 0 && length < sizeof oldTemp_;
    SetEnvironmentVariableA("TEMP", folder_.c_str());
    archive_ = folder_ + "\\UPLOAD.ARJ";
    HANDLE file = CreateFileA(archive_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    ASSERT_EQ(kUnpackerFound, findWin32Unpacker(kUnpacker.c_str()));
  }

  void TearDown() override {
    SetEnvironmentVariableA("TEMP", hadTemp_ ? oldTemp_ : nullptr);
    DeleteFileA(archive_.c_str());
    RemoveDirectoryA(folder_.c_str());
  }

  // What is left in the folder: the archive, if the unpacker's folder went.
  std::vector<std::string> namesLeft() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder_ + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
      return names;
    do {
      std::string name = found.cFileName;
      if (name != "." && name != "..")
        names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
  }

  // The unpacker's folder, once the hanging unpacker has written its
  // member there: "" until then.
  std::string hangingMember() const {
    for (const std::string& name : namesLeft()) {
      std::string member = folder_ + "\\" + name + "\\FILE_ID.DIZ";
      if (GetFileAttributesA(member.c_str()) != INVALID_FILE_ATTRIBUTES)
        return member;
    }
    return "";
  }

  UnpackerRun runHanging(int seconds) {
    UnpackerCommand command = {{kUnpacker.c_str(), "hang", "%a", "FILE_ID.DIZ"}, 4};
    char buffer[64];
    return runWin32Unpacker(command, "FILE_ID.DIZ", seconds, buffer, sizeof buffer);
  }

  std::string folder_;
  std::string archive_;
  char oldTemp_[MAX_PATH];
  bool hadTemp_ = false;
};

TEST_F(Win32Unpackers, AnUnpackerPastItsTimeIsKilledAndItsFolderEmptied) {
  ASSERT_EQ(0, openWin32UnpackFolder(archive_.c_str()));
  EXPECT_EQ(kUnpackTimedOut, runHanging(1).answer);
  EXPECT_EQ(std::vector<DWORD>{}, unpackersStillRunning());
  closeWin32UnpackFolder();
  // Only the archive is left: the folder and the member written in it went.
  EXPECT_EQ(std::vector<std::string>{"UPLOAD.ARJ"}, namesLeft());
}

// The console's Ctrl-C kills the unpacker at once, though it has a minute
// left: what it wrote is not taken as the member, and no unpacker runs
// after it.  (The run's own end, status 3, is the console handler's; the
// end-to-end tests see it.)  The stop holds for the rest of the process,
// as it does in a run: this test comes last here, and CTest runs each
// test in a process of its own.
TEST_F(Win32Unpackers, CtrlCKillsTheUnpackerAtOnceAndTakesNothing) {
  ASSERT_EQ(0, openWin32UnpackFolder(archive_.c_str()));
  bool started = false, goneAfterTheKill = false;
  std::thread console([&] {
    for (int wait = 0; wait < 3000 && !started; ++wait) {
      started = !hangingMember().empty();
      Sleep(10);
    }
    killWin32Unpacker();
    // Killed, it goes within moments; not killed, it would hang the minute.
    for (int wait = 0; wait < 2000 && !goneAfterTheKill; ++wait) {
      goneAfterTheKill = unpackersStillRunning().empty();
      Sleep(10);
    }
  });
  UnpackerRun run = runHanging(60);
  console.join();
  ASSERT_TRUE(started) << "the unpacker never started";
  EXPECT_TRUE(goneAfterTheKill);
  EXPECT_EQ(kUnpackTimedOut, run.answer);
  EXPECT_EQ(0, run.length);
  // After the stop nothing is started: an unpacker that would answer at
  // once with nothing extracted gets no run at all.
  UnpackerCommand quiet = {{kUnpacker.c_str(), "quiet0", "%a", "DESC.SDI"}, 4};
  char buffer[64];
  EXPECT_EQ(kUnpackTimedOut,
            runWin32Unpacker(quiet, "DESC.SDI", 60, buffer, sizeof buffer).answer);
  closeWin32UnpackFolder();
  EXPECT_EQ(std::vector<std::string>{"UPLOAD.ARJ"}, namesLeft());
}

}  // namespace

#endif  // _WIN32
