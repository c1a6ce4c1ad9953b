// The in-memory host, and the text streams and conversion run over it.
#include "memory_host.h"

#include <gtest/gtest.h>
#include <string.h>

#include "convert/convert.h"
#include "run_types.h"
#include "platform/platform.h"

namespace {

const char kList[] = "C:\\AREA\\FILES.BBS";
const char kDescriptIon[] = "C:\\AREA\\descript.ion";

AreaEntry theArea() {
  AreaEntry area = {};
  strcpy(area.directoryPath, "C:\\AREA\\");
  strcpy(area.listPath, kList);
  return area;
}

}  // namespace

TEST(MemoryHost, NamesMatchRegardlessOfCaseAndKeepTheirSpelling) {
  MemoryHost host;
  host.addFile("C:\\Area\\Editor.Zip", "x");
  EXPECT_TRUE(host.pathExists("c:/AREA/EDITOR.ZIP"));
  EXPECT_TRUE(host.pathExists("C:\\AREA"));
  EXPECT_FALSE(host.pathExists("C:\\AREA\\GAME.ZIP"));
  ASSERT_NE(nullptr, host.find("C:\\AREA\\editor.zip"));
  EXPECT_EQ("C:\\Area\\Editor.Zip", host.find("C:\\AREA\\editor.zip")->name);
}

TEST(MemoryHost, ReplacementKeepsTheOldFileUntilFinished) {
  MemoryHost host;
  host.addFile("C:\\AREA\\DESCRIPT.ION", "old");
  host.find("C:\\AREA\\DESCRIPT.ION")->hidden = true;
  int handle = host.openReplacement(kDescriptIon);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(3, host.writeHandle(handle, "new", 3));
  EXPECT_EQ("old", host.contents(kDescriptIon));
  EXPECT_EQ(0, host.finishReplacement(handle, true));
  EXPECT_EQ("new", host.contents(kDescriptIon));
  EXPECT_EQ("C:\\AREA\\DESCRIPT.ION", host.find(kDescriptIon)->name);
  EXPECT_TRUE(host.find(kDescriptIon)->hidden);
  EXPECT_EQ(0, host.openHandles());

  host.find(kDescriptIon)->readOnly = true;
  EXPECT_EQ(-1, host.openReplacement(kDescriptIon));
  EXPECT_EQ(-1, host.openReplacement("C:\\GONE\\descript.ion"));
}

TEST(MemoryHost, DevicesNeverEndAndDirectoriesCannotBeRead) {
  MemoryHost host;
  host.addDevice("C:\\DEV\\ZERO");
  host.addDirectory("C:\\AREA");
  int zero = host.openForReading("C:\\DEV\\ZERO");
  char buffer[8] = "abcdefg";
  EXPECT_EQ(8, host.readHandle(zero, buffer, 8));
  EXPECT_EQ(0, buffer[3]);
  EXPECT_EQ(0, host.handleAtEnd(zero));
  EXPECT_FALSE(host.handleIsFile(zero));
  int directory = host.openForReading("C:\\AREA");
  EXPECT_EQ(-1, host.readHandle(directory, buffer, 8));
  EXPECT_FALSE(host.handleIsFile(directory));
}

TEST(MemoryHost, ConversionGivesTheSameBytesWhateverTheReadBlocks) {
  std::string list = "EDITOR.ZIP  [03] Small text editor\r\nGAME.ARJ /t Space game\r\n";
  std::string expected = "EDITOR.ZIP [03] Small text editor\r\nGAME.ARJ Space game\r\n";
  for (long chunk : {-1L, 1L, 2L, 3L, 37L}) {
    MemoryHost host;
    host.faults().readChunk = chunk;
    host.addFile(kList, list);
    host.addFile("C:\\AREA\\EDITOR.ZIP", "");
    host.addFile("C:\\AREA\\GAME.ARJ", "");
    {
      HostInUse use(&host);
      convertArea(theArea(), RunSettings(), true);
    }
    EXPECT_EQ(expected, host.contents(kDescriptIon)) << "blocks of " << chunk;
    EXPECT_TRUE(host.find(kDescriptIon)->hidden);
    EXPECT_EQ("\r\nFinding/writing descriptions...", host.output());
  }
}

TEST(MemoryHost, AFailedWriteLeavesTheEarlierDescriptIon) {
  MemoryHost host;
  host.faults().writeLimit = 10;
  host.addFile(kList, "A.ZIP first\r\nB.ZIP second\r\n");
  host.addFile("C:\\AREA\\DESCRIPT.ION", "A.ZIP old\r\n");
  {
    HostInUse use(&host);
    RunSettings settings;
    settings.skipExistenceCheck = true;
    convertArea(theArea(), settings, true);
  }
  EXPECT_EQ("A.ZIP old\r\n", host.contents(kDescriptIon));
  EXPECT_EQ(0, host.openHandles());
  EXPECT_EQ("\r\nFinding/writing descriptions...\r\nError writing C:\\AREA\\descript.ion!",
            host.output());
}
