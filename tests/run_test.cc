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
#include "platform/far_memory.h"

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
           " could not take the old one's place, which was left as it was"},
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

// Too little memory for /u's names written: the run says so apart from
// "Too many descriptions", /v says what became of the old file, status 2.
TEST(Run, MemoryRunningOutIsSaidAsSuch) {
  MemoryHost host;
  host.setCurrentDirectory("C:\\AREA");
  host.addFile("C:\\AREA\\FILES.BBS", "A.ZIP one\r\nB.ZIP two\r\na.zip again\r\n");
  host.addFile("C:\\AREA\\A.ZIP", "");
  host.addFile("C:\\AREA\\B.ZIP", "");
  host.addFile("C:\\AREA\\DESCRIPT.ION", "OLD.ZIP Earlier\r\n");
  const char* arguments[] = {"blurbit", "/u", "/v"};
  uint32_t mark = farMark();
  FarBlock most;
  ASSERT_TRUE(farTake(farFree() - 100, &most));
  int status;
  {
    HostInUse use(&host);
    status = runBlurbit(3, arguments);
  }
  farRelease(mark);
  EXPECT_EQ(2, status);
  const std::string description = "C:\\AREA\\descript.ion";
  EXPECT_NE(std::string::npos,
            host.output().find(crlf("\nNot enough memory for " + description +
                                    "; it stays as it was.\n" + description +
                                    " needs more memory than is free and was left as it was")))
      << host.output();
  EXPECT_EQ("OLD.ZIP Earlier\r\n", host.contents("C:\\AREA\\DESCRIPT.ION"));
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

// Areas of one directory are one area to the host: finished once, their
// lists read into one DESCRIPT.ION when the first of them comes, a list
// that two of them name read once.
TEST(Run, AreasOfOneDirectoryAreFinishedOnce) {
  MemoryHost host;
  host.addFile("C:\\MAX\\AREA.DAT", areaFile({{"One", "C:\\SHARED\\", ""},
                                               {"Two", "C:\\OTHER\\", ""},
                                               {"Three", "c:\\shared\\", "C:\\LISTS\\THREE.BBS"},
                                               {"Four", "C:\\SHARED\\", ""}}));
  host.addFile("C:\\SHARED\\FILES.BBS", "A.ZIP first\r\n");
  host.addFile("C:\\LISTS\\THREE.BBS", "B.ZIP third\r\n");
  host.addFile("C:\\OTHER\\FILES.BBS", "C.ZIP second\r\n");
  HostInUse use(&host);
  const char* arguments[] = {"blurbit", "/n", "/v", "/fC:\\MAX\\AREA.DAT"};
  EXPECT_EQ(0, runBlurbit(4, arguments));
  EXPECT_EQ(1 + 2, host.areasFinished()) << "the area file, then each directory once";
  EXPECT_EQ("A.ZIP first\r\nB.ZIP third\r\n", host.contents("C:\\SHARED\\DESCRIPT.ION"));
  EXPECT_EQ("C.ZIP second\r\n", host.contents("C:\\OTHER\\DESCRIPT.ION"));
  EXPECT_NE(std::string::npos,
            host.flushedOutput().find(crlf(
                "\n2 descriptions written to C:\\SHARED\\descript.ion (areas 1, 3 and 4 of those "
                "found share this directory)\n1 description written to C:\\OTHER\\descript.ion\n")));
}

// Two drive letters on one folder (DOSBox mounts it twice) give it two
// identities: the host's probe is asked of areas whose directories are
// there and have the same last name, in either case, and where it finds
// one folder their lists make one DESCRIPT.ION.
TEST(Run, AreasThatAProbeFindsInOneFolderAreConvertedTogether) {
  struct ProbingHost : MemoryHost {
    std::vector<std::string> asked;
    bool sameFolderByProbe(const char* a, const char* b) override {
      asked.push_back(std::string(a) + " " + b);
      return std::string(a) == "C:\\BBS\\X\\" && std::string(b) == "D:\\x\\";
    }
  } host;
  host.addFile("C:\\MAX\\AREA.DAT", areaFile({{"One", "C:\\BBS\\X\\", ""},
                                               {"Other", "C:\\OTHER\\Y\\", ""},
                                               {"Two", "D:\\x\\", "C:\\LISTS\\TWO.BBS"},
                                               {"Gone", "E:\\GONE\\X\\", ""},
                                               {"Apart", "E:\\X\\", ""}}));
  host.addFile("C:\\BBS\\X\\FILES.BBS", "A.ZIP first\r\n");
  host.addFile("C:\\LISTS\\TWO.BBS", "B.ZIP second\r\n");
  host.addFile("C:\\OTHER\\Y\\FILES.BBS", "C.ZIP other\r\n");
  host.addFile("D:\\x\\FILES.BBS", "D.ZIP never read: D:\\x names another list\r\n");
  host.addFile("E:\\X\\FILES.BBS", "E.ZIP apart\r\n");
  HostInUse use(&host);
  const char* arguments[] = {"blurbit", "/n", "/fC:\\MAX\\AREA.DAT"};
  EXPECT_EQ(2, runBlurbit(3, arguments)) << "E:\\GONE\\X\\ is not there";
  EXPECT_EQ("A.ZIP first\r\nB.ZIP second\r\n", host.contents("C:\\BBS\\X\\DESCRIPT.ION"));
  EXPECT_EQ("C.ZIP other\r\n", host.contents("C:\\OTHER\\Y\\DESCRIPT.ION"));
  EXPECT_EQ("E.ZIP apart\r\n", host.contents("E:\\X\\DESCRIPT.ION"));
  EXPECT_EQ(nullptr, host.find("D:\\x\\DESCRIPT.ION"));
  EXPECT_EQ((std::vector<std::string>{"C:\\BBS\\X\\ D:\\x\\", "C:\\BBS\\X\\ E:\\X\\"}),
            host.asked);
}

// With /d each list of a shared directory has its columns decided on its
// own: each list maker wrote its own layout, and a list without columns
// keeps a text that begins with a number.  /v names every kind dropped.
TEST(Run, SharedDirectoryDecidesTheColumnsOfEachList) {
  MemoryHost host;
  host.addFile("C:\\MAX\\AREA.DAT",
               areaFile({{"One", "C:\\SHARED\\", ""},
                         {"Two", "C:\\SHARED\\", "C:\\LISTS\\TWO.BBS"},
                         {"Three", "C:\\SHARED\\", "C:\\LISTS\\THREE.BBS"}}));
  host.addFile("C:\\SHARED\\FILES.BBS",
               "A.ZIP     55475  03-27-92  First\r\n"
               "B.ZIP    237011  12-05-93  Second\r\n"
               "C.ZIP     84780  07-16-93  Third\r\n");
  host.addFile("C:\\LISTS\\TWO.BBS",
               "D.ZIP 256K RAM upgrade\r\nE.ZIP Editor\r\nF.ZIP Fonts\r\nG.ZIP Games\r\n");
  host.addFile("C:\\LISTS\\THREE.BBS",
               "H.ZIP  12/15/2010 06:34 PM  11258 Bytes Hello\r\n"
               "I.ZIP  12/16/2010 11:02 AM  512 Bytes Intro\r\n"
               "J.ZIP  01/02/2011 09:00 AM  77 Bytes Joke\r\n");
  HostInUse use(&host);
  const char* arguments[] = {"blurbit", "/n", "/d", "/v", "/fC:\\MAX\\AREA.DAT"};
  EXPECT_EQ(0, runBlurbit(5, arguments));
  EXPECT_EQ("A.ZIP First\r\nB.ZIP Second\r\nC.ZIP Third\r\n"
            "D.ZIP 256K RAM upgrade\r\nE.ZIP Editor\r\nF.ZIP Fonts\r\nG.ZIP Games\r\n"
            "H.ZIP Hello\r\nI.ZIP Intro\r\nJ.ZIP Joke\r\n",
            host.contents("C:\\SHARED\\DESCRIPT.ION"));
  EXPECT_NE(std::string::npos,
            host.flushedOutput().find(crlf(
                "\n10 descriptions written to C:\\SHARED\\descript.ion (areas 1, 2 and 3 of those "
                "found share this directory)\nsizes, dates and times dropped from 6 "
                "descriptions\n")));
}

// A list that a later area of the directory can't have read keeps the old
// DESCRIPT.ION, and /v names that list.
TEST(Run, SharedDirectoryWithAnUnreadableList) {
  MemoryHost host;
  host.addFile("C:\\MAX\\AREA.DAT", areaFile({{"One", "C:\\SHARED\\", ""},
                                               {"Two", "C:\\SHARED\\", "C:\\LISTS\\TWO.BBS"}}));
  host.addFile("C:\\SHARED\\FILES.BBS", "A.ZIP first\r\n");
  host.addFile("C:\\SHARED\\DESCRIPT.ION", "OLD.ZIP old\r\n");
  host.addDirectory("C:\\LISTS\\TWO.BBS");
  HostInUse use(&host);
  const char* arguments[] = {"blurbit", "/n", "/v", "/fC:\\MAX\\AREA.DAT"};
  EXPECT_EQ(2, runBlurbit(4, arguments));
  EXPECT_EQ("OLD.ZIP old\r\n", host.contents("C:\\SHARED\\DESCRIPT.ION"));
  EXPECT_NE(std::string::npos,
            host.flushedOutput().find(crlf(
                "\nCan't find or open C:\\LISTS\\TWO.BBS\nC:\\LISTS\\TWO.BBS is there but "
                "can't be read (areas 1 and 2 of those found share this directory)")));
  EXPECT_EQ(0, host.openHandles());
}

}  // namespace
