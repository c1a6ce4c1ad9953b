// A run over an area file whose areas replace their old DESCRIPT.IONs: the
// Linux build flushes the new files of many areas together, then puts each
// in its place, and says what became of each area in area order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "area_dat_writer.h"
#include "e2e_harness.h"

namespace {

const char kDone[] = "\n\nDone! Good luck, and win awards!\n";
const char kFinding[] = "\nFinding/writing descriptions...";
const char kLinuxOnly[] = "the Linux build alone flushes its new files in batches";
const char kEarlier[] = "A.ZIP The description from an earlier run\r\n";

RunResult run(const std::string& directory, const std::vector<std::string>& arguments,
              RunOptions options = RunOptions()) {
  options.timeoutSeconds = 30;
  RunResult result = runProgramWith(directory, arguments, options);
  EXPECT_FALSE(result.timedOut);
  return result;
}

// Areas area1 ... areaN in the tree, each listing A.ZIP as "Area i" and
// holding an older DESCRIPT.ION (hidden, as a run leaves it) that says
// otherwise; AREA.DAT names them.  The path to give /f.
std::string changedAreas(ScratchTree& tree, int count) {
  std::vector<AreaFields> areas;
  for (int i = 1; i <= count; ++i) {
    std::string relative = "area" + std::to_string(i);
    tree.write(relative + "/FILES.BBS", "A.ZIP Area " + std::to_string(i) + "\r\n");
    tree.write(relative + "/A.ZIP", "");
    EXPECT_TRUE(setDosAttributes(tree.write(relative + "/descript.ion", kEarlier), "0x2"));
    areas.push_back({"Area" + std::to_string(i), dosPathOf(tree.path(relative)) + "\\", ""});
  }
  return tree.write("AREA.DAT", areaFile(areas));
}

std::string newFile(int area) {
  return "A.ZIP Area " + std::to_string(area) + "\r\n";
}

// The strace log's successful calls of the names traced, in order.
std::vector<std::string> tracedCalls(const std::string& log) {
  std::vector<std::string> calls;
  std::string text = readBytes(log);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    // "pid  syncfs(6)      = 0": a call that succeeded.
    size_t open = line.find('(');
    size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos ||
        line.find_first_not_of(' ', close + 1) == std::string::npos ||
        line.compare(line.find_first_not_of(' ', close + 1), 3, "= 0") != 0)
      continue;
    size_t name = line.rfind(' ', open);
    name = name == std::string::npos ? 0 : name + 1;
    calls.push_back(line.substr(name, open - name));
  }
  return calls;
}

// Linux 5.8 and later: syncfs tells of a failed write-back, and the
// program trusts it for the whole batch.
bool syncfsTellsErrors() {
  struct utsname name;
  int major = 0, minor = 0;
  if (uname(&name) == 0)
    sscanf(name.release, "%d.%d", &major, &minor);
  return major > 5 || (major == 5 && minor >= 8);
}

bool straceWorks() {
  return system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// A wrapper that runs the program under strace, logging `calls` to `log`,
// with the `inject` options given ("" for none).
RunOptions traced(const std::string& log, const std::string& calls,
                  const std::vector<std::string>& inject = {}) {
  RunOptions options;
  options.wrapper = {"strace", "-f", "-qq", "-e", "trace=" + calls, "-o", log};
  for (const std::string& option : inject) {
    options.wrapper.push_back("-e");
    options.wrapper.push_back(option);
  }
  options.wrapper.push_back("--");
  // A sanitized build's leak check can't run under a tracer.
  const char* asan = getenv("ASAN_OPTIONS");
  options.environment = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
  return options;
}

}  // namespace

// /v says what became of each area in area order, whichever of them waited
// for the batch's flush: replaced, left as it was, written afresh, failed.
TEST(ReplacementBatch, VerboseSaysEachAreaInAreaOrder) {
  ScratchTree tree;
  changedAreas(tree, 1);
  // area2 unchanged: its DESCRIPT.ION is what the run would write.
  tree.write("area2/FILES.BBS", newFile(2));
  tree.write("area2/A.ZIP", "");
  ASSERT_TRUE(setDosAttributes(tree.write("area2/descript.ion", newFile(2)), "0x2"));
  tree.write("area3/FILES.BBS", newFile(3));  // no old file
  tree.write("area3/A.ZIP", "");
  tree.makeDirectory("area4");  // a new area: no list yet
  tree.write("area5/FILES.BBS", newFile(5));
  tree.write("area5/A.ZIP", "");
  tree.write("area5/descript.ion", kEarlier);
  std::vector<AreaFields> areas;
  std::string lines;
  for (int i = 1; i <= 5; ++i) {
    std::string directory = dosPathOf(tree.path("area" + std::to_string(i))) + "\\";
    areas.push_back({"Area" + std::to_string(i), directory, ""});
    lines += "Found Area: Area" + std::to_string(i) + "      Path: " + directory + "\n";
  }
  std::string dat = tree.write("AREA.DAT", areaFile(areas));
  auto in = [&](int i) { return areas[static_cast<size_t>(i - 1)].directory; };

  RunResult result = run(tree.root(), {"/v", "/f" + dat});

  // What an area says as it is met (area4's missing list) comes at once;
  // the Linux build says what became of areas 1 to 3 after the batch that
  // area1 began.
  const std::string missing = "\nCan't find or open " + in(4) + "FILES.BBS";
  const bool batched = !runsUnderRunner();
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(bannerText() + consoleText("\nSearching " + dat + " for file areas...\n" + lines +
                                       kFinding + (batched ? missing : "") +
                                       "\n1 description written to " + in(1) +
                                       "descript.ion" + "\n1 description written to " + in(2) +
                                       "descript.ion" + "\n1 description written to " + in(3) +
                                       "descript.ion" + (batched ? "" : missing) + "\n" + in(4) +
                                       "FILES.BBS does not exist yet: nothing to do" +
                                       "\n1 description written to " + in(5) + "descript.ion" +
                                       kDone),
            result.output);
  for (int i : {1, 2, 3, 5}) {
    std::string path = tree.path("area" + std::to_string(i) + "/descript.ion");
    EXPECT_EQ(newFile(i), readBytes(path)) << i;
    EXPECT_EQ(2, dosAttributeBits(path)) << i;
    EXPECT_TRUE(temporaries(tree.path("area" + std::to_string(i))).empty()) << i;
  }
}

// The batch's one flush: one syncfs for files on one file system, then the
// renames; fsync each where they lie on two (a tmpfs and the disk) or
// where syncfs fails.  A rename that fails in the middle of the batch is
// that area's failure alone, said as at its own end, status 2, its old
// file kept; the areas before and after it are replaced.
TEST(ReplacementBatch, OneFlushThenTheRenamesAndEachFailureItsAreasOwn) {
  SKIP_UNDER_RUNNER(kLinuxOnly);
  if (!straceWorks())
    GTEST_SKIP() << "strace is missing or may not trace here";
  struct Case {
    const char* what;
    bool secondInMemory;
    std::vector<std::string> inject;
    std::vector<std::string> calls;  // the successful flushes and renames, in order
    int failedArea;                  // 0: none
  };
  const std::string r = "renameat";
  const std::vector<std::string> each = {"fsync", r, "fsync", r, "fsync", r};
  const bool tells = syncfsTellsErrors();  // else each file is flushed alone
  const Case cases[] = {
      {"one file system", false, {}, tells ? std::vector<std::string>{"syncfs", r, r, r} : each, 0},
      {"two file systems", true, {}, each, 0},
      {"syncfs fails", false, {"inject=syncfs:error=EIO"}, each, 0},
      {"the second rename fails", false, {"inject=rename,renameat,renameat2:error=EIO:when=2"},
       tells ? std::vector<std::string>{"syncfs", r, r} : std::vector<std::string>{"fsync", r, "fsync", "fsync", r}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTree tree;
    std::string memory;
    if (c.secondInMemory) {
      char pattern[] = "/dev/shm/blurbit-e2e-XXXXXX";
      if (!mkdtemp(pattern))
        GTEST_SKIP() << "no /dev/shm here";
      memory = pattern;
    }
    std::vector<AreaFields> areas;
    std::vector<std::string> folders;
    for (int i = 1; i <= 3; ++i) {
      std::string folder = (i == 2 && c.secondInMemory ? memory : tree.root()) + "/area" +
                           std::to_string(i);
      ASSERT_EQ(0, system(("mkdir -p '" + folder + "'").c_str()));
      FILE* list = fopen((folder + "/FILES.BBS").c_str(), "wb");
      fputs(newFile(i).c_str(), list);
      fclose(list);
      fclose(fopen((folder + "/A.ZIP").c_str(), "wb"));
      FILE* old = fopen((folder + "/descript.ion").c_str(), "wb");
      fputs(kEarlier, old);
      fclose(old);
      ASSERT_TRUE(setDosAttributes(folder + "/descript.ion", "0x2"));
      folders.push_back(folder);
      areas.push_back({"Area" + std::to_string(i), dosPathOf(folder) + "\\", ""});
    }
    std::string dat = tree.write("AREA.DAT", areaFile(areas));
    std::string log = tree.path("trace");

    RunResult result = run(tree.root(), {"/v", "/f" + dat},
                           traced(log, "fsync,fdatasync,syncfs,sync,rename,renameat,renameat2",
                                  c.inject));

    std::vector<std::string> calls = tracedCalls(log);
    for (std::string& call : calls)
      if (call == "rename" || call == "renameat2")
        call = "renameat";
    EXPECT_EQ(c.calls, calls) << readBytes(log);
    EXPECT_EQ(c.failedArea ? 2 : 0, result.status) << result.output;
    for (int i = 1; i <= 3; ++i) {
      std::string file = folders[static_cast<size_t>(i - 1)] + "/descript.ion";
      EXPECT_EQ(i == c.failedArea ? std::string(kEarlier) : newFile(i), readBytes(file)) << i;
      EXPECT_TRUE(temporaries(folders[static_cast<size_t>(i - 1)]).empty()) << i;
    }
    if (c.failedArea) {
      std::string path = areas[1].directory + "descript.ion";
      EXPECT_NE(std::string::npos,
                result.output.find(consoleText("\nCan't replace " + path + "!\n" + path +
                                               " could not take the old one's place, which was "
                                               "left as it was")))
          << result.output;
    }
    if (!memory.empty())
      system(("rm -rf '" + memory + "'").c_str());
  }
}

// Another program that changes an old DESCRIPT.ION while its new one waits
// (a sysop's editor saves it): the area is made again from its list when
// the batch is settled, and under /k what the editor added is kept.
TEST(ReplacementBatch, OldFileChangedWhileItsNewOneWaitsIsMadeAgain) {
  SKIP_UNDER_RUNNER(kLinuxOnly);
  ScratchTree tree;
  changedAreas(tree, 1);
  tree.write("area1/TYPED.TXT", "");
  // area2's long list gives the editor time, while area1's new file waits.
  std::string list;
  for (int i = 0; i < 300000; ++i)
    list += "F" + std::to_string(100000 + i) + ".ZIP The description of file " +
            std::to_string(i) + "\r\n";
  tree.write("area2/FILES.BBS", list);
  std::vector<AreaFields> areas = {{"Area1", dosPathOf(tree.path("area1")) + "\\", ""},
                                   {"Area2", dosPathOf(tree.path("area2")) + "\\", ""}};
  std::string dat = tree.write("AREA.DAT", areaFile(areas));
  const std::string typed = "TYPED.TXT Typed while the run was busy elsewhere\r\n";
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, tree.path("area2").c_str(), IN_MODIFY), 0);
  bool edited = false;
  RunOptions options;
  options.whileRunning = [&](pid_t) {
    struct pollfd ready = {watch, POLLIN, 0};
    if (poll(&ready, 1, 20000) <= 0)
      return;
    std::vector<std::string> waiting = temporaries(tree.path("area1"));
    FILE* f = fopen(tree.path("area1/descript.ion").c_str(), "ab");
    fputs(typed.c_str(), f);
    fclose(f);
    edited = waiting.size() == 1;
  };

  RunResult result = run(tree.root(), {"/k", "/n", "/f" + dat}, options);
  close(watch);

  ASSERT_TRUE(edited) << "area1's new file was not waiting when area2 was written";
  EXPECT_EQ(0, result.status) << result.output;
  EXPECT_EQ(newFile(1) + typed, readBytes(tree.path("area1/descript.ion")));
  EXPECT_TRUE(temporaries(tree.path("area1")).empty());
}

// An area whose list is another area's DESCRIPT.ION, waiting to be
// replaced: the batch is settled first, and the list read is the new file.
TEST(ReplacementBatch, WaitingFileIsInPlaceBeforeAnotherAreaReadsIt) {
  ScratchTree tree;
  changedAreas(tree, 1);
  tree.write("area2/A.ZIP", "");
  std::string first = dosPathOf(tree.path("area1")) + "\\";
  std::vector<AreaFields> areas = {{"Area1", first, ""},
                                   {"Area2", dosPathOf(tree.path("area2")) + "\\",
                                    first + "descript.ion"}};
  std::string dat = tree.write("AREA.DAT", areaFile(areas));

  RunResult result = run(tree.root(), {"/f" + dat});

  EXPECT_EQ(0, result.status) << result.output;
  EXPECT_EQ(newFile(1), readBytes(tree.path("area1/descript.ion")));
  EXPECT_EQ(newFile(1), readBytes(tree.path("area2/descript.ion")));
}

// Each waiting file holds two open files: under a low limit on open files
// the batch is smaller, and every area is still replaced.
TEST(ReplacementBatch, FewOpenFilesMakeASmallerBatch) {
  SKIP_UNDER_RUNNER(kLinuxOnly);
  if (system("prlimit --nofile=80 true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "prlimit is missing";
  ScratchTree tree;
  std::string dat = changedAreas(tree, 40);
  RunOptions options;
  options.wrapper = {"prlimit", "--nofile=80", "--"};

  RunResult result = run(tree.root(), {"/f" + dat}, options);

  EXPECT_EQ(0, result.status) << result.output;
  for (int i = 1; i <= 40; ++i)
    EXPECT_EQ(newFile(i), readBytes(tree.path("area" + std::to_string(i) + "/descript.ion"))) << i;
}
