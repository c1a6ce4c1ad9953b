// The run driver: the help text's status comes back to main, which ends the
// run.
#include "main/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area_dat_writer.h"
#include "help_text.h"
#include "line_ends.h"
#include "memory_host.h"

namespace {

TEST(Run, HelpTextReturnsItsStatusWithoutEndingTheRun) {
  MemoryHost host;
  HostInUse use(&host);
  const char* arguments[] = {"blurbit", "/s", "/?"};
  EXPECT_EQ(1, runBlurbit(3, arguments));
  EXPECT_EQ(-1, host.exitStatus()) << "the run was ended before main";
  const std::string shown = host.flushedOutput();
  ASSERT_GE(shown.size(), crlf(kHelpText).size());
  EXPECT_EQ(crlf(kHelpText), shown.substr(shown.size() - crlf(kHelpText).size()));
  EXPECT_EQ(0u, shown.find("\r\nBLURBIT  Maximus files.bbs"));
}

// The rows of the exit status that need a failing host: a DESCRIPT.ION that
// can't be written, closed (a failed close on Windows) or hidden, and a list
// that can't be read to its end.  Each is said, and the run still closes.
TEST(Run, FailuresOfTheHostEndWithStatusTwo) {
  struct Case {
    const char* what;
    void (*fault)(HostFaults&);
    std::string message;
  };
  const Case cases[] = {
      {"nothing fails", [](HostFaults&) {}, ""},
      {"a write fails", [](HostFaults& f) { f.writeLimit = 0; },
       "\nError writing C:\\AREA\\descript.ion!"},
      {"the close fails", [](HostFaults& f) { f.failFinish = true; },
       "\nError writing C:\\AREA\\descript.ion!"},
      {"hiding fails", [](HostFaults& f) { f.failHidden = true; }, "\nError hiding file!"},
      {"the new file can't take the old one's place", [](HostFaults& f) { f.failPlace = true; },
       "\nCan't replace C:\\AREA\\descript.ion!"},
      {"a read fails", [](HostFaults& f) { f.readLimit = 4; },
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
              shown.find(crlf("\nProcessing C:\\AREA\\files.bbs\nFinding/writing descriptions..." +
                                c.message + "\n\nDone! Good luck, and win awards!\n")));
  }
}

// /v on what the disk does not show: a DESCRIPT.ION that could not be
// hidden, one that could not take the old one's place, and the list lines
// that name a path instead of a file.
TEST(Run, VerboseSaysWhatTheHostCouldNotDo) {
  struct Case {
    const char* what;
    void (*fault)(HostFaults&);
    std::string said;
  };
  const std::string description = "C:\\AREA\\descript.ion";
  const Case cases[] = {
      {"hiding fails", [](HostFaults& f) { f.failHidden = true; },
       "\nError hiding file!\n1 description written to " + description +
           ", which could not be hidden"},
      {"the new file can't take the old one's place", [](HostFaults& f) { f.failPlace = true; },
       "\nCan't replace " + description + "!\n" + description +
           " was written whole but could not take the old one's place, which was left as it was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryHost host;
    host.setCurrentDirectory("C:\\AREA");
    host.addFile("C:\\AREA\\FILES.BBS",
                 "EDITOR.ZIP Small text editor\r\nC:\\UTIL\\X.ZIP A path\r\n"
                 "D:GAME.ARJ Another\r\n");
    host.addFile("C:\\AREA\\EDITOR.ZIP", "");
    host.addFile("C:\\AREA\\DESCRIPT.ION", "OLD.ZIP Earlier\r\n");
    c.fault(host.faults());
    const char* arguments[] = {"blurbit", "/v"};
    int status;
    {
      HostInUse use(&host);
      status = runBlurbit(2, arguments);
    }
    EXPECT_EQ(2, status);
    EXPECT_NE(std::string::npos,
              host.output().find(crlf("\nProcessing C:\\AREA\\files.bbs\nFinding/writing descriptions..." +
                                      c.said + "\n2 list lines passed over: 2 paths instead of a name" +
                                      "\n\nDone! Good luck, and win awards!\n")))
        << host.output();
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

// The host may drop what it kept for an area's files once the area is done:
// the driver says so after each one, whether it was converted or failed,
// and after the area file, which is no area's.
TEST(Run, EachAreaIsFinishedBeforeTheNext) {
  MemoryHost host;
  host.addFile("C:\\MAX\\AREA.DAT", areaFile({{"One", "C:\\ONE\\", ""},
                                               {"Two", "C:\\TWO\\", ""},
                                               {"Gone", "C:\\GONE\\", ""}}));
  host.addFile("C:\\ONE\\FILES.BBS", "A.ZIP first\r\n");
  host.addFile("C:\\TWO\\FILES.BBS", "B.ZIP second\r\n");
  HostInUse use(&host);
  const char* arguments[] = {"blurbit", "/n", "/fC:\\MAX\\AREA.DAT"};
  // The missing directory of "Gone" makes the run incomplete.
  EXPECT_EQ(2, runBlurbit(3, arguments));
  EXPECT_EQ(1 + 3, host.areasFinished());
  EXPECT_EQ("A.ZIP first\r\n", host.contents("C:\\ONE\\DESCRIPT.ION"));
  EXPECT_EQ("B.ZIP second\r\n", host.contents("C:\\TWO\\DESCRIPT.ION"));
}

}  // namespace
