// The far room of the Linux and Windows builds: the same checks as the
// MS-DOS build passes under DOSBox (tests/far_memory_test-dos.cc).
#include "platform/far_memory.h"

#include <gtest/gtest.h>

#include "far_memory_checks.h"

namespace {

TEST(FarMemory, TakesCopiesRefusesAndGivesBack) {
  const char* why = far_checks::checkFarMemory();
  EXPECT_EQ(nullptr, why) << why;
}

TEST(FarMemory, ABlockForTheRunOutlastsARelease) {
  uint32_t mark = farMark();
  FarBlock area, run;
  ASSERT_TRUE(farTake(100, &area));
  ASSERT_TRUE(farTakeForRun(16, &run));
  unsigned char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  farPut(run, 0, bytes, sizeof bytes);
  farRelease(mark);
  FarBlock again;
  ASSERT_TRUE(farTake(100, &again));
  EXPECT_EQ(area.start, again.start);
  unsigned char back[16] = {};
  farGet(run, 0, back, sizeof back);
  EXPECT_EQ(0, memcmp(bytes, back, sizeof back));
  farRelease(mark);
}

}  // namespace
