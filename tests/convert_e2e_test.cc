// The program run on real directory trees.
#include <gtest/gtest.h>

#include "e2e_harness.h"

TEST(ConvertEndToEnd, CurrentDirectoryBecomesHiddenDescriptIon) {
  ScratchTree tree;
  tree.write("FILES.BBS", "EDITOR.ZIP  [03] Small text editor\r\nGAME.ARJ /t Space game\r\n");
  tree.write("EDITOR.ZIP", "");
  tree.write("GAME.ARJ", "");

  RunResult run = runProgram(tree.root(), {});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(bannerText() + crlf("\nProcessing " + dosPathOf(tree.root()) +
                                "\\files.bbs\nFinding/writing descriptions...\n\n"
                                "Done! Good luck, and win awards!\n"),
            run.output);
  EXPECT_EQ("EDITOR.ZIP [03] Small text editor\r\nGAME.ARJ Space game\r\n",
            readBytes(tree.path("descript.ion")));
  EXPECT_EQ(2, dosAttributeBits(tree.path("descript.ion")));
}
