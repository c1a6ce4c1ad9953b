#include "main/command_line.h"

#include <gtest/gtest.h>

#include "main/settings.h"

TEST(CommandLine, Placeholder) {
  resetRunState();
  const char* args[] = {"/s"};
  EXPECT_EQ(-1, applyArguments(1, args));
  EXPECT_EQ(1, g_settings.stripCounters);
}
