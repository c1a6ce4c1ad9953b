// convertArea over real scratch directories, through a host that can be
// made to fail where a real machine seldom does: a full disk, a failed
// close, a size query or an attribute refused, a list that can't be read.
#if !defined(_WIN32)

#include "convert/convert.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "forwarding_host.h"
#include "run_types.h"
#include "platform/dos_view-posix.h"
#include "platform/far_memory.h"
#include "platform/platform.h"
#include "temp_directory.h"

namespace {

const char kEarlier[] = "OLD.ZIP An earlier run\r\n";
const char kFinding[] = "\r\nFinding/writing descriptions...";

class ConvertAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forgetDosView();
    host.printed.clear();
  }
  void TearDown() override { forgetDosView(); }

  // Area `index` is `directory` (DOS form, ending in a backslash) with its
  // files.bbs beside it, unless `list` names another.
  void setArea(int index, const std::string& directory, const std::string& list = "") {
    strcpy(table.areas[index].directoryPath, directory.c_str());
    strcpy(table.areas[index].listPath, (list.empty() ? directory + "files.bbs" : list).c_str());
  }
  void convert(int16_t index = 0) {
    forgetDosView();
    result = convertArea(table.areas[index], settings, index == 0);
  }
  // A list whose DESCRIPT.ION is about `lines` × 60 bytes.
  void writeArea(int lines) {
    std::string list;
    for (int i = 0; i < lines; ++i)
      list += "EDITOR.ZIP  [03] A description of some sixty bytes or so\r\n";
    dir.put("FILES.BBS", list);
    dir.put("EDITOR.ZIP", "");
    setArea(0, dir.dos());
  }

  AreaTable table = {};
  RunSettings settings;
  AreaResult result = {};
  ForwardingHost host;
  HostInUse installed{&host};
  TempDirectory dir;
};

TEST_F(ConvertAreaTest, WriteFailureKeepsTheEarlierDescriptIon) {
  // Fails in the middle of the buffer flushed at the end, and in a later
  // one of a list too big for one buffer.
  for (int lines : {10, 5000}) {
    SCOPED_TRACE(lines);
    host.printed.clear();
    host.faults.written = 0;
    host.faults.writeLimit = 300;
    writeArea(lines);
    std::string old = dir.put("descript.ion", kEarlier);
    setxattr(old.c_str(), "user.DOSATTRIB", "0x2", 3, 0);

    convert();

    EXPECT_EQ(std::string(kFinding) + "\r\nError writing " + dir.dos() + "descript.ion!",
              host.printed);
    EXPECT_EQ(kAreaWriteFailed, result.outcome);
    EXPECT_EQ(kEarlier, dir.read("descript.ion"));
    EXPECT_EQ("0x2", dosAttributesAt(old));
    EXPECT_EQ((std::vector<std::string>{"EDITOR.ZIP", "FILES.BBS", "descript.ion"}),
              dir.names());
  }
}

TEST_F(ConvertAreaTest, KeptEntriesGiveTheirRoomBackAfterTheArea) {
  // /k takes the old DESCRIPT.ION into the far room, kept or refused: the
  // next area has all of it again.
  settings.keepOldEntries = true;
  writeArea(3);
  dir.put("descript.ion", "TYPED.ZIP Typed by hand\r\n" + std::string(kEarlier));
  dir.put("TYPED.ZIP", "");
  uint32_t free = farFree();
  convert();
  EXPECT_EQ(kAreaWritten, result.outcome);
  EXPECT_EQ(1, result.kept);
  EXPECT_EQ(free, farFree());

  // An old file larger than the room that is left: refused as memory
  // running out, and given back.
  FarBlock most;
  ASSERT_TRUE(farTake(farFree() - 20, &most));
  uint32_t left = farFree();
  convert();
  EXPECT_EQ(kAreaOutOfMemory, result.outcome);
  EXPECT_EQ(left, farFree());
  farRelease(most.start);
  EXPECT_EQ(free, farFree());
}

TEST_F(ConvertAreaTest, NamesWrittenBeyondTheFarRoomRefuseTheArea) {
  // /u writes each file once, which needs the names written so far in the
  // far room: 40 files listed three times, with too little room for the
  // names, leave the old DESCRIPT.ION as it was and say that memory ran
  // out, with /k too; with the room back, 40 lines.
  std::string list;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 40; ++i)
      list += "F" + std::to_string(i) + ".ZIP Round " + std::to_string(round) + "\r\n";
  dir.put("FILES.BBS", list);
  for (int i = 0; i < 40; ++i)
    dir.put("F" + std::to_string(i) + ".ZIP", "");
  setArea(0, dir.dos());
  settings.utf8Output = true;
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    settings.keepOldEntries = keep;
    dir.put("descript.ion", kEarlier);
    host.printed.clear();
    uint32_t free = farFree();
    FarBlock most;
    // Room for the old file's entry under /k, not for the names.
    ASSERT_TRUE(farTake(farFree() - 200, &most));
    convert();
    EXPECT_EQ(kAreaOutOfMemory, result.outcome);
    EXPECT_EQ(std::string(kFinding) + "\r\nNot enough memory for " + dir.dos() +
                  "descript.ion; it stays as it was.",
              host.printed);
    EXPECT_EQ(kEarlier, dir.read("descript.ion"));
    EXPECT_EQ(42u, dir.names().size()) << "no temporary file is left";
    farRelease(most.start);
    EXPECT_EQ(free, farFree());
    convert();
    EXPECT_EQ(kAreaWritten, result.outcome);
    EXPECT_EQ(40, result.written);
    EXPECT_EQ(80, result.listedTwice);
  }
}

TEST_F(ConvertAreaTest, FailedFinishIsAWriteError) {
  writeArea(3);
  dir.put("descript.ion", kEarlier);
  host.faults.failFinish = true;

  convert();

  EXPECT_EQ(std::string(kFinding) + "\r\nError writing " + dir.dos() + "descript.ion!",
            host.printed);
  EXPECT_EQ(kAreaWriteFailed, result.outcome);
  EXPECT_EQ(kEarlier, dir.read("descript.ion"));
  EXPECT_EQ((std::vector<std::string>{"EDITOR.ZIP", "FILES.BBS", "descript.ion"}),
            dir.names());
}

// A sysop's editor that saves the old DESCRIPT.ION while the new one is
// made: the area is made again, under /k from what the editor saved, so
// that nothing typed is lost; the same whether the new file had come out
// as the old one or not.  An editor that saves it each time the area is
// made wins: its file stays as it saved it, and the run says so.
TEST_F(ConvertAreaTest, OldFileSavedMeanwhileMakesTheAreaAgain) {
  const std::string kListed = "EDITOR.ZIP [03] A description of some sixty bytes or so\r\n";
  for (const std::string& oldBytes : {kListed, std::string(kEarlier)})
    for (int saves : {1, 2, 3}) {
      SCOPED_TRACE(std::to_string(saves) + " saves over " + oldBytes);
      dir.put("FILES.BBS", kListed);
      dir.put("EDITOR.ZIP", "");
      dir.put("descript.ion", oldBytes);
      setArea(0, dir.dos());
      settings.keepOldEntries = true;
      host.printed.clear();
      std::string typed;
      int saved = 0;
      host.beforeFinish = [&] {
        if (saved == saves)
          return;
        std::string name = "TYPED" + std::to_string(++saved) + ".TXT";
        dir.put(name, "");
        typed += name + " Typed while the run went\r\n";
        usleep(10000);  // a save shows in the change time
        FILE* f = fopen(dir.host("descript.ion").c_str(), "a");
        fputs((name + " Typed while the run went\r\n").c_str(), f);
        fclose(f);
      };

      convert();
      host.beforeFinish = nullptr;

      if (saves < 3) {
        EXPECT_EQ(kAreaWritten, result.outcome);
        EXPECT_EQ(kFinding, host.printed);
        EXPECT_EQ(kListed + typed, dir.read("descript.ion"));
      } else {
        EXPECT_EQ(kAreaOldChanged, result.outcome);
        EXPECT_EQ(std::string(kFinding) + "\r\nCan't replace " + dir.dos() +
                      "descript.ion: another program keeps changing it!",
                  host.printed);
        EXPECT_EQ(oldBytes + typed, dir.read("descript.ion"));
      }
      for (const std::string& name : dir.names())
        EXPECT_NE(0u, name.find(".blurbit-")) << "no temporary file left";
      for (int i = 1; i <= saves; ++i)
        unlink(dir.host("TYPED" + std::to_string(i) + ".TXT").c_str());
    }
}

TEST_F(ConvertAreaTest, FailedSizeQueryDeletesNothing) {
  dir.put("FILES.BBS", "MISSING.ZIP no such file\r\n");
  setArea(0, dir.dos());
  host.faults.failSize = true;

  convert();

  // Empty as it is, it can't be told from a full one, so it stays.
  EXPECT_EQ(kFinding, host.printed);
  EXPECT_EQ(kAreaSizeUnknown, result.outcome);
  EXPECT_EQ((std::vector<std::string>{"FILES.BBS", "descript.ion"}), dir.names());
  EXPECT_EQ("", dir.read("descript.ion"));
}

TEST_F(ConvertAreaTest, RefusedHiddenAttributeIsReported) {
  writeArea(1);
  host.faults.failHidden = true;

  convert();

  EXPECT_EQ(std::string(kFinding) + "\r\nError hiding file!", host.printed);
  EXPECT_EQ(kAreaHideFailed, result.outcome);
  EXPECT_EQ(1, result.written);
  EXPECT_EQ("EDITOR.ZIP [03] A description of some sixty bytes or so\r\n",
            dir.read("descript.ion"));
  EXPECT_EQ("", dosAttributesAt(dir.host("descript.ion")));
}

TEST_F(ConvertAreaTest, ReadErrorKeepsTheEarlierDescriptIon) {
  dir.put("FILES.BBS", "A.ZIP one\r\nB.ZIP two\r\nC.ZIP three\r\n");
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
    dir.put(name, "");
  setArea(0, dir.dos());
  host.faults.readChunk = 8;
  // "A.ZIP one\r\nB.ZIP" reaches us, then an error; the first read fails in
  // the other case.  With /d the list is read twice: the first reading
  // fails, or (40 bytes of its 35 and the 35 again) the second.
  struct Limit {
    bool dropColumns;
    long limit;
  };
  for (Limit c : {Limit{false, 16}, Limit{false, 0}, Limit{true, 16}, Limit{true, 0},
                  Limit{true, 40}}) {
    SCOPED_TRACE(std::to_string(c.limit) + (c.dropColumns ? " /d" : ""));
    long limit = c.limit;
    settings.dropColumns = c.dropColumns;
    host.printed.clear();
    host.faults.read = 0;
    host.faults.readLimit = limit;
    std::string old = dir.put("descript.ion", kEarlier);
    setxattr(old.c_str(), "user.DOSATTRIB", "0x2", 3, 0);

    convert();

    EXPECT_EQ(std::string(kFinding) + "\r\nError reading " + dir.dos() + "files.bbs!",
              host.printed);
    EXPECT_EQ(kAreaReadFailed, result.outcome);
    EXPECT_EQ(kEarlier, dir.read("descript.ion"));
    EXPECT_EQ("0x2", dosAttributesAt(old));
    EXPECT_EQ((std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP", "FILES.BBS", "descript.ion"}),
              dir.names());
  }
}

// With /d every list of a shared directory is read twice, its columns its
// own; a later list whose first reading fails keeps the old DESCRIPT.ION
// as one whose second reading fails does.
TEST_F(ConvertAreaTest, SharedDirectoryDecidesTheColumnsOfEachList) {
  const std::string first = "A.ZIP 100 03-27-92 one\r\nB.ZIP 200 03-28-92 two\r\n"
                            "C.ZIP 300 03-29-92 three\r\n";
  const std::string second = "D.ZIP 4 of them\r\n";
  dir.put("FILES.BBS", first);
  dir.put("TWO.BBS", second);
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"})
    dir.put(name, "");
  setArea(0, dir.dos());
  setArea(1, dir.dos(), dir.dos() + "TWO.BBS");
  AreaGroup group = {};
  group.areas = table.areas;
  group.count = 2;
  addToGroup(&group, 0);
  addToGroup(&group, 1);
  settings.dropColumns = true;
  const long whole = static_cast<long>(2 * first.size() + 2 * second.size());
  // The whole of both lists twice; the first list twice and a part of the
  // second's first reading; the same and a part of its second.
  for (long limit : {-1L, static_cast<long>(2 * first.size() + 5),
                     static_cast<long>(2 * first.size() + second.size() + 5)}) {
    SCOPED_TRACE(limit);
    host.printed.clear();
    host.faults.read = 0;
    host.faults.readLimit = limit;
    dir.put("descript.ion", kEarlier);
    forgetDosView();

    result = convertGroup(group, settings, true);

    if (limit < 0) {
      EXPECT_EQ(kFinding, host.printed);
      EXPECT_EQ(kAreaWritten, result.outcome);
      EXPECT_EQ("A.ZIP one\r\nB.ZIP two\r\nC.ZIP three\r\nD.ZIP 4 of them\r\n",
                dir.read("descript.ion"));
      EXPECT_EQ(3, result.columnsDropped);
      ASSERT_EQ(2, result.columns.count);
      EXPECT_EQ(kColumnSize, result.columns.kinds[0]);
      EXPECT_EQ(kColumnDate, result.columns.kinds[1]);
      EXPECT_EQ(whole, host.faults.read);
    } else {
      EXPECT_EQ(std::string(kFinding) + "\r\nError reading " + dir.dos() + "TWO.BBS!",
                host.printed);
      EXPECT_EQ(kAreaReadFailed, result.outcome);
      EXPECT_EQ(1, result.about);
      EXPECT_EQ(kEarlier, dir.read("descript.ion"));
    }
  }
}

// A directory under the scratch one whose DOS text, with its backslash, is
// `length` characters.
std::string directoryOfLength(const TempDirectory& dir, size_t length) {
  size_t nameLength = length - dir.dos().size() - 1;
  std::string name(nameLength, 'd');
  mkdir(dir.host(name).c_str(), 0755);
  return name;
}

TEST_F(ConvertAreaTest, ExistencePathOverSeventyNineIsPassedOver) {
  std::string sub = directoryOfLength(dir, 75);
  for (const char* name : {"A.Z", "ABCD", "ABCDE", "ABCDE.ZIP"})
    dir.put(sub + "/" + name, "");
  dir.put("FILES.BBS", "A.Z three\r\nABCD four\r\nABCDE five\r\nABCDE.ZIP nine\r\n");
  setArea(0, dir.dos() + sub + "\\");
  ASSERT_EQ(75u, strlen(table.areas[0].directoryPath));

  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip);
    settings.skipExistenceCheck = skip;
    forgetDosView();
    TextStream* list = openText((dir.dos() + "FILES.BBS").c_str(), "r");
    ASSERT_NE(nullptr, list);
    std::string taken;
    TextSpan line;
    LineEntry entry;
    for (int n = 0; n < 4; ++n)
      if (readLineSpan(list, kMaxListLine, &line) &&
          parseListLine(line, settings, &entry) == kLineEntry &&
          listedFileExists(table.areas[0], settings, entry.name))
        taken += std::string(entry.name.data, entry.name.length) + " ";
    closeText(list);
    // 75 + 4 is the longest path that fits; no test, no limit.
    EXPECT_EQ(skip ? "A.Z ABCD ABCDE ABCDE.ZIP " : "A.Z ABCD ", taken);
  }
}

TEST_F(ConvertAreaTest, DescriptIonPathOverSeventyNineIsAnOpeningError) {
  std::string longer = directoryOfLength(dir, 68);
  std::string fits = directoryOfLength(dir, 67);
  for (const std::string& sub : {longer, fits}) {
    dir.put(sub + "/EDITOR.ZIP", "");
    dir.put(sub + "/descript.ion", kEarlier);
  }
  dir.put("FILES.BBS", "EDITOR.ZIP Editor\r\n");
  setArea(0, dir.dos() + longer + "\\", dir.dos() + "FILES.BBS");
  setArea(1, dir.dos() + fits + "\\", dir.dos() + "FILES.BBS");

  // Again and again: each failure closes the list it opened.
  for (int round = 0; round < 5; ++round)
    convert(0);
  std::string once = "\r\nError opening " + dir.dos() + longer + "\\descript.ion!";
  EXPECT_EQ(once + once + once + once + once, host.printed);
  EXPECT_EQ(kAreaUnopened, result.outcome);
  EXPECT_EQ(kEarlier, dir.read(longer + "/descript.ion"));
  EXPECT_EQ((std::vector<std::string>{"EDITOR.ZIP", "descript.ion"}), dir.names(longer));

  host.printed.clear();
  convert(1);
  EXPECT_EQ("", host.printed);
  EXPECT_EQ("EDITOR.ZIP Editor\r\n", dir.read(fits + "/descript.ion"));
}

TEST_F(ConvertAreaTest, ListElsewhereNamesFilesInTheAreaDirectory) {
  mkdir(dir.host("lists").c_str(), 0755);
  mkdir(dir.host("area").c_str(), 0755);
  dir.put("lists/AREA1.BBS", "EDITOR.ZIP In the area\r\nLISTED.ZIP Beside the list\r\n");
  dir.put("lists/LISTED.ZIP", "");
  dir.put("area/EDITOR.ZIP", "");
  setArea(0, dir.dos() + "nowhere\\");
  setArea(1, dir.dos() + "area\\", dir.dos() + "lists\\area1.bbs");
  setArea(2, dir.dos() + "gone\\", dir.dos() + "lists\\area1.bbs");

  convert(0);
  EXPECT_EQ(kAreaNoDirectory, result.outcome);
  convert(1);
  EXPECT_EQ(kAreaWritten, result.outcome);
  // A directory that is not there is no area, whatever its list.
  convert(2);
  EXPECT_EQ(kAreaNoDirectory, result.outcome);

  // Area 0's list can't be opened, so no area writes the finding line.
  EXPECT_EQ("\r\nCan't find or open " + dir.dos() + "nowhere\\files.bbs" +
                "\r\nError opening " + dir.dos() + "gone\\descript.ion!",
            host.printed);
  EXPECT_EQ("EDITOR.ZIP In the area\r\n", dir.read("area/descript.ion"));
  EXPECT_EQ((std::vector<std::string>{"AREA1.BBS", "LISTED.ZIP"}), dir.names("lists"));
}

}  // namespace

#endif  // !_WIN32
