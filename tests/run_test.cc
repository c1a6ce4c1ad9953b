// The run driver: the help text's status comes back to main, which ends the
// run.
#include "main/run.h"

#include <gtest/gtest.h>

#include <string>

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

// The host may drop what it kept for an area's files once the area is done:
// the driver says so after each one, whether it was converted or failed.
TEST(Run, EachAreaIsFinishedBeforeTheNext) {
  MemoryHost host;
  host.addFile("C:\\MAX\\AREA.DAT", areaFile({{"One", "C:\\ONE\\", ""},
                                               {"Two", "C:\\TWO\\", ""},
                                               {"Gone", "C:\\GONE\\", ""}}));
  host.addFile("C:\\ONE\\FILES.BBS", "A.ZIP first\r\n");
  host.addFile("C:\\TWO\\FILES.BBS", "B.ZIP second\r\n");
  HostInUse use(&host);
  const char* arguments[] = {"blurbit", "/n", "/fC:\\MAX\\AREA.DAT"};
  EXPECT_EQ(0, runBlurbit(3, arguments));
  EXPECT_EQ(3, host.areasFinished());
  EXPECT_EQ("A.ZIP first\r\n", host.contents("C:\\ONE\\DESCRIPT.ION"));
  EXPECT_EQ("B.ZIP second\r\n", host.contents("C:\\TWO\\DESCRIPT.ION"));
}

}  // namespace
