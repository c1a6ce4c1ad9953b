// The run driver: the help text's status comes back to main, which ends the
// run.
#include "main/run.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
