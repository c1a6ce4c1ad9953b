// What one archive given to its unpacker comes to, from what each run of
// the unpacker answers: a host that answers a script of runs, one for each
// name asked for, on a system whose unpackers match names exactly (six
// names) and on one that is case-blind (two).
#include "convert/unpacking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_in_use.h"
#include "memory_host.h"

namespace {

class ScriptedUnpackers : public MemoryHost {
 public:
  std::vector<UnpackerRun> script;  // the answers of the runs, in order
  std::vector<std::string> asked;   // the member of each run made
  bool matchCase = true;
  int foldersOpened = 0, foldersClosed = 0;

  bool unpackersMatchCase() override { return matchCase; }
  int openUnpackFolder(const char*) override {
    ++foldersOpened;
    return 0;
  }
  UnpackerRun runUnpacker(const UnpackerCommand&, const char* member, int, char* buffer,
                          int size) override {
    asked.push_back(member);
    UnpackerRun run = asked.size() <= script.size() ? script[asked.size() - 1]
                                                    : UnpackerRun{kUnpackNothing, 0, 0};
    if (run.answer == kUnpackTaken) {
      run.length = size < 4 ? size : 4;
      memcpy(buffer, "TEXT", static_cast<size_t>(run.length));
    }
    return run;
  }
  void closeUnpackFolder() override { ++foldersClosed; }
};

struct Case {
  const char* name;
  bool matchCase;
  std::vector<UnpackerRun> script;
  UnpackOutcome outcome;
  int status;
  size_t runs;         // how many names were asked for
  const char* member;  // for kUnpackedMember
};

TEST(UnpackDescription, EachRunsAnswerDecidesTheArchive) {
  const UnpackerRun kNothing0 = {kUnpackNothing, 0, 0};
  const UnpackerRun kNothing1 = {kUnpackNothing, 1, 0};
  const UnpackerRun kTaken1 = {kUnpackTaken, 1, 0};
  const Case kCases[] = {
      {"taken at the first name", true, {{kUnpackTaken, 0, 0}}, kUnpackedMember, 0, 1,
       "FILE_ID.DIZ"},
      // Many DOS unpackers end with 1 for a warning: the member counts.
      {"status 1 with the member", false, {kTaken1}, kUnpackedMember, 0, 1, "FILE_ID.DIZ"},
      {"taken at a later spelling", true, {kNothing0, kTaken1}, kUnpackedMember, 0, 2,
       "File_id.diz"},
      {"every run ends well, none gives it", true, {}, kUnpackNoMember, 0, 6, nullptr},
      {"every run fails", false, {kNothing1, kNothing1}, kUnpackGaveStatus, 1, 2, nullptr},
      {"one run ended well", false, {kNothing1, kNothing0}, kUnpackNoMember, 0, 2, nullptr},
      {"too long ends the tries", true, {{kUnpackTooLong, 0, 0}}, kUnpackCommandTooLong, 0, 1,
       nullptr},
      {"not started ends the tries", true, {{kUnpackNotStarted, 0, 0}}, kUnpackNotRun, 0, 1,
       nullptr},
      // MS-DOS: a child that kept the memory lent to it; nothing more runs.
      {"the memory kept ends the tries", true, {{kUnpackMemoryKept, 0, 0}}, kUnpackRoomLost, 0,
       1, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedUnpackers host;
    HostInUse use(&host);
    host.matchCase = c.matchCase;
    host.script = c.script;
    Archiver archiver = {};
    strcpy(archiver.name, "ARJ");
    strcpy(archiver.extract, "arj e %a %f");
    archiver.unpacker = kUnpackerFound;
    char buffer[kMemberBytesMost];
    UnpackResult result = unpackDescription(archiver, "C:\\FILES\\A.ARJ", buffer, sizeof buffer);
    EXPECT_EQ(c.outcome, result.outcome);
    EXPECT_EQ(c.runs, host.asked.size());
    EXPECT_EQ(1, host.foldersOpened);
    EXPECT_EQ(1, host.foldersClosed);
    if (c.outcome == kUnpackGaveStatus) {
      EXPECT_EQ(c.status, result.status);
    }
    if (c.member) {
      EXPECT_STREQ(c.member, result.member);
      EXPECT_EQ("TEXT", std::string(buffer, static_cast<size_t>(result.length)));
    }
  }
}

}  // namespace
