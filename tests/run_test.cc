// The run driver: the help text's status comes back to main, which ends the
// run.
#include "main/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help_text.h"
#include "line_ends.h"
#include "memory_host.h"
#include "recording_host.h"

namespace {

TEST(Run, HelpTextReturnsItsStatusWithoutEndingTheRun) {
  RecordingHost host;
  const char* arguments[] = {"blurbit", "/s", "/?"};
  EXPECT_EQ(1, runBlurbit(3, arguments));
  EXPECT_EQ(-1, host.exitStatus()) << "the run was ended before main";
  const std::string shown = host.output();
  ASSERT_GE(shown.size(), toCrLf(kHelpText).size());
  EXPECT_EQ(toCrLf(kHelpText), shown.substr(shown.size() - toCrLf(kHelpText).size()));
  EXPECT_EQ(0u, shown.find("\r\nBLURBIT  Maximus files.bbs"));
}

// The rows of the exit status that need a failing host: a DESCRIPT.ION that
// can't be written, closed (a failed close on Windows) or hidden, and a list
// that can't be read to its end.  Each is said, and the run still closes.
TEST(Run, FailuresOfTheHostEndWithStatusTwo) {
  struct Case {
    const char* what;
    void (*fault)(MemoryHost::Faults&);
    std::string message;
  };
  const Case cases[] = {
      {"nothing fails", [](MemoryHost::Faults&) {}, ""},
      {"a write fails", [](MemoryHost::Faults& f) { f.writeLimit = 0; },
       "\nError writing C:\\AREA\\descript.ion!"},
      {"the close fails", [](MemoryHost::Faults& f) { f.failFinish = true; },
       "\nError writing C:\\AREA\\descript.ion!"},
      {"hiding fails", [](MemoryHost::Faults& f) { f.failHidden = true; }, "Error hiding file!\n"},
      {"a read fails", [](MemoryHost::Faults& f) { f.readLimit = 4; },
       "\nError reading C:\\AREA\\files.bbs!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryHost host;
    host.setCurrentDirectory("C:\\AREA");
    host.addFile("C:\\AREA\\FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
    host.addFile("C:\\AREA\\EDITOR.ZIP", "");
    c.fault(host.faults());
    const char* arguments[] = {"blurbit"};
    int status;
    {
      HostInUse use(&host);
      status = runBlurbit(1, arguments);
    }
    EXPECT_EQ(c.message.empty() ? 0 : 2, status);
    const std::string shown = host.output();
    EXPECT_NE(std::string::npos,
              shown.find(toCrLf("\nProcessing C:\\AREA\\files.bbs\nFinding/writing descriptions..." +
                                c.message + "\n\nDone! Good luck, and win awards!\n")));
  }
}

// --version is the version alone: no banner, nothing converted.
TEST(Run, VersionIsWrittenAlone) {
  MemoryHost host;
  host.setCurrentDirectory("C:\\AREA");
  host.addFile("C:\\AREA\\FILES.BBS", "EDITOR.ZIP Small text editor\r\n");
  host.addFile("C:\\AREA\\EDITOR.ZIP", "");
  const std::vector<std::string> before = host.names();
  const char* arguments[] = {"blurbit", "/s", "--version"};
  int status;
  {
    HostInUse use(&host);
    status = runBlurbit(3, arguments);
  }
  EXPECT_EQ(0, status);
  EXPECT_EQ("blurbit 0.82/b4\r\n", host.output());
  EXPECT_EQ(before, host.names());
}

}  // namespace
