// /r's hold on the directories it walks: each level entered from its
// parent's hold and worked on while held, a folder that can no longer be
// entered said and passed, a folder that is its own ancestor passed over;
// and, on the Linux host, folders swapped for a link to another place
// before and after they are entered.
#include "main/tree_walk.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "line_ends.h"
#include "memory_host.h"

#if !defined(_WIN32)
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "forwarding_host.h"
#include "platform/dos_view-posix.h"
#include "temp_directory.h"
#endif

namespace {

// The in-memory host with listings (each directory's subdirectories in key
// order) and holds, which it notes: who held what from where, what was
// read while its directory was held, and in what order holds went.
class HoldingHost : public MemoryHost {
 public:
  struct Hold {
    int parent;
    std::string name;
    std::string path;
  };
  std::vector<Hold> holds;             // every holdDirectory, in order
  std::vector<std::string> released;   // the paths let go, in order
  std::set<std::string> refused;       // keys of directories no hold is given for
  std::map<std::string, std::string> sameAs;  // a key's identity is that of another
  std::vector<std::string> readUnheld;  // files opened outside every held directory

  int holdDirectory(int parent, const char* name, const char* path) override {
    holds.push_back({parent, name, path});
    if (refused.count(keyOf(path)))
      return kNotHeld;
    int value = static_cast<int>(holds.size()) + 100;
    held_[value] = path;
    return value;
  }

  void releaseDirectory(int held) override {
    released.push_back(held_.at(held));
    held_.erase(held);
  }

  bool directoryIdentity(const char* path, DirectoryIdentity* identity) override {
    std::string key = keyOf(path);
    while (!key.empty() && key.back() == '\\')
      key.pop_back();
    auto same = sameAs.find(key);
    return identityOfText((same == sameAs.end() ? key : same->second).c_str(), identity);
  }

  int openForReading(const char* path) override {
    std::string key = keyOf(path);
    std::string directory = key.substr(0, key.rfind('\\'));
    bool held = false;
    for (const auto& h : held_)
      held = held || keyOf(h.second) == directory;
    if (!held)
      readUnheld.push_back(path);
    return MemoryHost::openForReading(path);
  }

  int openListing(const char* directory, DirectoryListing* listing) override {
    std::string key = keyOf(directory);
    std::vector<std::string> names;
    for (const std::string& spelling : this->names()) {
      std::string child = keyOf(spelling);
      size_t slash = child.rfind('\\');
      if (slash != std::string::npos && child.substr(0, slash) == key &&
          find(spelling)->kind == kDirectory)
        names.push_back(spelling.substr(spelling.find_last_of("\\/") + 1));
    }
    levels_.push_back({names, 0});
    size_t level = levels_.size() - 1;
    memcpy(listing->state, &level, sizeof level);
    return kListingOpen;
  }

  int nextListed(const char*, DirectoryListing* listing, char* name) override {
    Level& level = levels_[levelOf(listing)];
    if (level.next == level.names.size())
      return kListingDone;
    strcpy(name, level.names[level.next++].c_str());
    return kListedDirectory;
  }

  void closeListing(DirectoryListing* listing) override { levels_.resize(levelOf(listing)); }

  size_t stillHeld() const { return held_.size(); }
  /// The value given for the hold of `path`, or kNotHeld.
  int valueOf(const std::string& path) const {
    for (size_t i = 0; i < holds.size(); ++i)
      if (holds[i].path == path && !refused.count(keyOf(path)))
        return static_cast<int>(i) + 101;
    return kNotHeld;
  }

 private:
  struct Level {
    std::vector<std::string> names;
    size_t next;
  };
  static size_t levelOf(DirectoryListing* listing) {
    size_t level;
    memcpy(&level, listing->state, sizeof level);
    return level;
  }
  std::vector<Level> levels_;
  std::map<int, std::string> held_;
};

// C:\T with a list at the top, in A\B and in C; A holds none.
void addTree(HoldingHost& host) {
  host.setCurrentDirectory("C:\\T");
  host.addFile("C:\\T\\FILES.BBS", "TOP.ZIP Top\r\n");
  host.addFile("C:\\T\\TOP.ZIP", "");
  host.addDirectory("C:\\T\\A");
  host.addFile("C:\\T\\A\\B\\FILES.BBS", "B.ZIP Below A\r\n");
  host.addFile("C:\\T\\A\\B\\B.ZIP", "");
  host.addFile("C:\\T\\C\\FILES.BBS", "C.ZIP Beside A\r\n");
  host.addFile("C:\\T\\C\\C.ZIP", "");
}

struct Walked {
  bool complete;
  std::string output;
};

Walked walk(HoldingHost& host, const RunSettings& settings = RunSettings()) {
  Walked result;
  {
    HostInUse use(&host);
    result.complete = convertTree(settings);
  }
  result.output = host.output();
  return result;
}

std::string processing(const std::string& directory, bool first = false) {
  return "\nProcessing " + directory + "files.bbs" +
         (first ? "\nFinding/writing descriptions..." : "");
}

// The top is held by its path, each level below from its parent's hold by
// the name its listing gave; every list and old file is read while its
// directory is held, and every hold goes, the deepest first.
TEST(TreeWalkHold, EachLevelIsEnteredFromItsParentsHold) {
  HoldingHost host;
  addTree(host);

  Walked run = walk(host);

  EXPECT_TRUE(run.complete);
  ASSERT_EQ(4u, host.holds.size());
  const HoldingHost::Hold expected[] = {
      {kNotHeld, "", "C:\\T\\"},
      {host.valueOf("C:\\T\\"), "A", "C:\\T\\A\\"},
      {host.valueOf("C:\\T\\A\\"), "B", "C:\\T\\A\\B\\"},
      {host.valueOf("C:\\T\\"), "C", "C:\\T\\C\\"},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(expected[i].parent, host.holds[i].parent);
    EXPECT_EQ(expected[i].name, host.holds[i].name);
    EXPECT_EQ(expected[i].path, host.holds[i].path);
  }
  EXPECT_EQ((std::vector<std::string>{"C:\\T\\A\\B\\", "C:\\T\\A\\", "C:\\T\\C\\", "C:\\T\\"}),
            host.released);
  EXPECT_EQ(0u, host.stillHeld());
  EXPECT_EQ(std::vector<std::string>{}, host.readUnheld);
  EXPECT_EQ("B.ZIP Below A\r\n", host.contents("C:\\T\\A\\B\\descript.ion"));
}

// A folder that the host can't hold (on Linux: swapped for a link since
// its parent was listed) is said, nothing below it is walked, and the run
// goes on beside it and ends incomplete.  The top itself refused converts
// nothing.
TEST(TreeWalkHold, FolderThatCanNotBeHeldIsSaidAndPassed) {
  struct Case {
    const char* refused;
    std::string output;
    std::vector<const char*> written;
  };
  const Case cases[] = {
      {"C:\\T\\A", processing("C:\\T\\", true) + "\nCan't read directory C:\\T\\A" +
                       processing("C:\\T\\C\\"),
       {"C:\\T\\descript.ion", "C:\\T\\C\\descript.ion"}},
      {"C:\\T\\A\\B", processing("C:\\T\\", true) + "\nCan't read directory C:\\T\\A\\B" +
                          processing("C:\\T\\C\\"),
       {"C:\\T\\descript.ion", "C:\\T\\C\\descript.ion"}},
      {"C:\\T", "\nCan't read directory C:\\T", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    HoldingHost host;
    addTree(host);
    host.refused.insert(MemoryHost::keyOf(std::string(c.refused) + "\\"));

    Walked run = walk(host);

    EXPECT_FALSE(run.complete);
    EXPECT_EQ(crlf(c.output), run.output);
    for (const char* path : {"C:\\T\\descript.ion", "C:\\T\\A\\B\\descript.ion",
                             "C:\\T\\C\\descript.ion"}) {
      bool written = false;
      for (const char* w : c.written)
        written = written || strcmp(w, path) == 0;
      EXPECT_EQ(written, host.find(path) != nullptr) << path;
    }
    EXPECT_EQ(0u, host.stillHeld());
  }
}

// A folder whose identity is that of a directory above it (a bind mount of
// the tree inside itself) is passed over, held only to ask, with a line
// under /v; nothing in or below it is converted, and the run is complete,
// since the walk is in that directory already.
TEST(TreeWalkHold, FolderThatIsItsOwnAncestorIsPassedOver) {
  struct Case {
    const char* loop;      // below C:\T\A\B
    const char* ancestor;  // whose identity it has
    bool verbose;
    std::string said;
  };
  const Case cases[] = {
      {"LOOP", "C:\\T", true, "\nPassed over C:\\T\\A\\B\\LOOP: it is C:\\T again"},
      {"LOOP", "C:\\T\\A\\B", true, "\nPassed over C:\\T\\A\\B\\LOOP: it is C:\\T\\A\\B again"},
      {"LOOP", "C:\\T", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ancestor) + (c.verbose ? " /v" : ""));
    HoldingHost host;
    addTree(host);
    // What the mount shows: the tree again, lists and all.
    const std::string loop = std::string("C:\\T\\A\\B\\") + c.loop;
    host.addFile(loop + "\\FILES.BBS", "TOP.ZIP Top again\r\n");
    host.addFile(loop + "\\TOP.ZIP", "");
    host.addDirectory(loop + "\\A");
    host.sameAs[MemoryHost::keyOf(loop)] = MemoryHost::keyOf(c.ancestor);
    RunSettings settings;
    settings.verbose = c.verbose;

    Walked run = walk(host, settings);

    EXPECT_TRUE(run.complete);
    std::string output = run.output;
    EXPECT_NE(std::string::npos, output.find(crlf(processing("C:\\T\\A\\B\\") + "\n")));
    EXPECT_EQ(std::string::npos, output.find(loop + "\\files.bbs"));
    if (c.verbose) {
      EXPECT_NE(std::string::npos, output.find(crlf(c.said))) << output;
    } else {
      EXPECT_EQ(std::string::npos, output.find("Passed over")) << output;
    }
    EXPECT_EQ(nullptr, host.find(loop + "\\descript.ion"));
    for (const HoldingHost::Hold& h : host.holds)
      EXPECT_NE(MemoryHost::keyOf(loop + "\\A\\"), MemoryHost::keyOf(h.path));
    EXPECT_EQ(0u, host.stillHeld());
  }
}

#if !defined(_WIN32)

// The Linux host, with a hook that swaps a folder of the tree for a link
// to a folder outside it just before or just after the walk enters it.
struct SwappingHost : ForwardingHost {
  std::string swapped;  // the host path of the folder to swap
  bool afterEntering = false;
  std::string outside;  // where the link leads
  bool done = false;

  int holdDirectory(int parent, const char* name, const char* path) override {
    bool mine = !done && hostPathOf(path) == swapped;
    if (mine && !afterEntering)
      swap();
    int held = real->holdDirectory(parent, name, path);
    if (mine && afterEntering)
      swap();
    return held;
  }

  void swap() {
    done = true;
    EXPECT_EQ(0, rename(swapped.c_str(), (swapped + ".real").c_str()));
    EXPECT_EQ(0, symlink(outside.c_str(), swapped.c_str()));
  }

  // "Z:\tmp\x\SUB\" as the host path "/tmp/x/SUB".
  static std::string hostPathOf(const std::string& dos) {
    std::string host;
    for (size_t i = 2; i < dos.size(); ++i)
      host += dos[i] == '\\' ? '/' : dos[i];
    while (host.size() > 1 && host.back() == '/')
      host.pop_back();
    return host;
  }
};

// The Linux host's view with Z: as "/" and the only drive, whatever Wine
// prefix the tests run with, for as long as the object lives.
class OnlyDriveZ {
 public:
  OnlyDriveZ() {
    const char* prefix = getenv("WINEPREFIX");
    had_ = prefix != nullptr;
    saved_ = prefix ? prefix : "";
    setenv("WINEPREFIX", "/nonexistent-blurbit-prefix", 1);
    forgetDosView();
  }
  ~OnlyDriveZ() {
    if (had_)
      setenv("WINEPREFIX", saved_.c_str(), 1);
    else
      unsetenv("WINEPREFIX");
    forgetDosView();
  }

 private:
  bool had_;
  std::string saved_;
};

// Runs the walk in-process over `top` on the Linux host through `host`.
bool walkOnDisk(SwappingHost& host, const std::string& top, const RunSettings& settings) {
  OnlyDriveZ drives;
  char* before = getcwd(nullptr, 0);
  EXPECT_EQ(0, chdir(top.c_str()));
  bool complete;
  {
    HostInUse use(&host);
    complete = convertTree(settings);
    flushText(standardOutput());
  }
  EXPECT_EQ(0, chdir(before));
  free(before);
  return complete;
}

// Each name in `d` with its bytes and DOS attributes.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshotOf(const TempDirectory& d) {
  Snapshot all;
  for (const std::string& name : d.names())
    all[name] = d.read(name) + "|" + dosAttributesAt(d.host(name));
  return all;
}

std::string dosOf(const std::string& host) {
  std::string dos = "Z:";
  for (char c : host)
    dos += c == '/' ? '\\' : c;
  return dos;
}

// A folder swapped for a link between its parent's listing and its
// entering is not entered: the link is no directory of the tree.  Swapped
// just after, the run stays in the folder it entered, wherever that now
// is: it reads the list and the old DESCRIPT.ION there (/k), and writes,
// hides or removes DESCRIPT.ION there.  The folder outside, with a list
// and a DESCRIPT.ION of its own, is never read for the tree nor changed.
TEST(TreeWalkHoldOnDisk, FolderSwappedForALinkChangesNothingOutside) {
  struct Case {
    const char* folder;
    bool afterEntering;
    bool complete;
    const char* said;        // after the processing line of the top
    const char* left;        // DESCRIPT.ION in the real folder, or nullptr
  };
  const Case cases[] = {
      {"KEEP", false, false, "\nCan't read directory ", "KEEP.ZIP Typed by hand\r\n"},
      {"KEEP", true, true, "\nProcessing ",
       "NEW.ZIP Listed inside\r\nKEEP.ZIP Typed by hand\r\n"},
      {"EMPTY", true, true, "\nProcessing ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + (c.afterEntering ? " after entering" : " before"));
    TempDirectory tree;
    TempDirectory outside;
    outside.put("FILES.BBS", "OUT.ZIP Listed outside\r\n");
    outside.put("OUT.ZIP", "");
    outside.put("DESCRIPT.ION", "OUT.ZIP Only outside\r\nGONE.ZIP Kept outside\r\n");
    setxattr(outside.host("DESCRIPT.ION").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
    const std::vector<std::string> outsideNames = outside.names();
    const std::string outsideOld = outside.read("DESCRIPT.ION");
    const std::string folder = tree.host(c.folder);
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    if (strcmp(c.folder, "KEEP") == 0) {
      tree.put("KEEP/FILES.BBS", "NEW.ZIP Listed inside\r\n");
      tree.put("KEEP/NEW.ZIP", "");
      tree.put("KEEP/KEEP.ZIP", "");
    } else {
      tree.put("EMPTY/FILES.BBS", "MISSING.ZIP Not there\r\n");
    }
    tree.put(std::string(c.folder) + "/DESCRIPT.ION", "KEEP.ZIP Typed by hand\r\n");

    SwappingHost host;
    host.swapped = folder;
    host.afterEntering = c.afterEntering;
    host.outside = outside.host();
    RunSettings settings;
    settings.keepOldEntries = true;
    bool complete = walkOnDisk(host, tree.host(), settings);

    EXPECT_TRUE(host.done);
    EXPECT_EQ(c.complete, complete);
    const std::string said = std::string(c.said) + dosOf(folder) +
                             (c.afterEntering ? "\\files.bbs" : "");
    EXPECT_NE(std::string::npos, host.printed.find(crlf(said))) << host.printed;
    EXPECT_EQ(outsideNames, outside.names());
    EXPECT_EQ(outsideOld, outside.read("DESCRIPT.ION"));
    EXPECT_EQ("0x2", dosAttributesAt(outside.host("DESCRIPT.ION")));
    const std::string real = std::string(c.folder) + ".real";
    std::vector<std::string> names = tree.names(real);
    for (const std::string& name : names)
      EXPECT_NE(0u, name.find(".blurbit-")) << "a temporary file was left: " << name;
    if (!c.left) {
      EXPECT_EQ(std::vector<std::string>{"FILES.BBS"}, names);
      continue;
    }
    std::string kept = c.afterEntering ? "descript.ion" : "DESCRIPT.ION";
    EXPECT_EQ(c.left, tree.read(real + "/" + kept));
    if (c.afterEntering) {
      EXPECT_EQ("0x2", dosAttributesAt(tree.host(real + "/" + kept)));
    }
  }
}

// Each call of the Linux host on a path in a held directory goes through
// its handle: with the folder swapped for a link to another holding the
// same names, every answer and every change is that of the folder held.
TEST(HeldDirectoryOnDisk, EveryCallInItGoesThroughItsHandle) {
  TempDirectory tree;
  TempDirectory outside;
  ASSERT_EQ(0, mkdir(tree.host("SUB").c_str(), 0755));
  for (TempDirectory* d : {&tree, &outside}) {
    std::string below = d == &tree ? "SUB/" : "";
    std::string mark = d == &tree ? "inside" : "outside, longer";
    d->put(below + "FILES.BBS", mark);
    d->put(below + "A.ZIP", mark);
    d->put(below + "RO.TXT", mark);
    d->put(below + "OLD.TXT", mark);
    d->put(below + (d == &tree ? "ONLYIN.TXT" : "ONLYOUT.TXT"), mark);
  }
  chmod(tree.host("SUB/RO.TXT").c_str(), 0444);
  const Snapshot outsideBefore = snapshotOf(outside);
  OnlyDriveZ drives;
  Host* host = systemHost();
  const std::string sub = tree.dos() + "SUB\\";
  int top = host->holdDirectory(kNotHeld, "", tree.dos().c_str());
  ASSERT_NE(kNotHeld, top);
  int held = host->holdDirectory(top, "SUB", sub.c_str());
  ASSERT_NE(kNotHeld, held);
  struct stat real;
  ASSERT_EQ(0, stat(tree.host("SUB").c_str(), &real));
  ASSERT_EQ(0, rename(tree.host("SUB").c_str(), tree.host("SUB.real").c_str()));
  ASSERT_EQ(0, symlink(outside.host().c_str(), tree.host("SUB").c_str()));

  long long size = 0;
  EXPECT_EQ(0, host->fileSize((sub + "A.ZIP").c_str(), &size));
  EXPECT_EQ(6, size);
  EXPECT_TRUE(host->isReadOnly((sub + "RO.TXT").c_str()));
  EXPECT_TRUE(host->pathExists((sub + "ONLYIN.TXT").c_str()));
  EXPECT_FALSE(host->pathExists((sub + "ONLYOUT.TXT").c_str()));
  EXPECT_TRUE(host->isDirectory(sub.c_str()));
  DirectoryIdentity identity;
  ASSERT_TRUE(host->directoryIdentity(sub.c_str(), &identity));
  EXPECT_EQ(static_cast<uint32_t>(real.st_ino), identity.words[2]);
  int list = host->openForReading((sub + "FILES.BBS").c_str());
  ASSERT_GE(list, 0);
  char bytes[32] = "";
  EXPECT_EQ(6, host->readHandle(list, bytes, sizeof bytes));
  EXPECT_EQ(0, host->closeHandle(list));
  EXPECT_EQ(0, host->setHidden((sub + "A.ZIP").c_str()));
  int fresh = host->openReplacement((sub + "descript.ion").c_str());
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(4, host->writeHandle(fresh, "new\n", 4));
  EXPECT_EQ(kReplaceDone, host->finishReplacement(fresh, true));
  EXPECT_EQ(0, host->deleteFile((sub + "OLD.TXT").c_str()));
  host->releaseDirectory(held);
  host->releaseDirectory(top);

  EXPECT_EQ("inside", std::string(bytes, 6));
  EXPECT_EQ("0x2", dosAttributesAt(tree.host("SUB.real/A.ZIP")));
  EXPECT_EQ("new\n", tree.read("SUB.real/descript.ion"));
  EXPECT_EQ((std::vector<std::string>{"A.ZIP", "FILES.BBS", "ONLYIN.TXT", "RO.TXT", "descript.ion"}),
            tree.names("SUB.real"));
  EXPECT_TRUE(outsideBefore == snapshotOf(outside)) << "the folder outside was changed";
}

// Both spellings of DESCRIPT.ION as two files in a held directory, swapped
// for a link to a folder that holds only a read-only descript.ion: the
// other spelling is found, judged read-only, narrows the new file's mode
// and is removed in the folder held, its listing read there too.  Either
// read-only keeps both.
TEST(HeldDirectoryOnDisk, BothSpellingsAreJudgedAndReplacedThroughItsHandle) {
  struct Case {
    const char* name;
    mode_t upper;      // DESCRIPT.ION in the folder held; descript.ion is 0644
    bool readOnly;
    const char* left;  // the names the folder held keeps
  };
  const Case cases[] = {
      {"writable", 0640, false, "FILES.BBS descript.ion"},
      {"read-only", 0444, true, "DESCRIPT.ION FILES.BBS descript.ion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory tree;
    TempDirectory outside;
    ASSERT_EQ(0, mkdir(tree.host("SUB").c_str(), 0755));
    tree.put("SUB/FILES.BBS", "");
    tree.put("SUB/DESCRIPT.ION", "UPPER.ZIP Typed by hand\r\n");
    tree.put("SUB/descript.ion", "LOWER.ZIP Written last\r\n");
    ASSERT_EQ(0, chmod(tree.host("SUB/DESCRIPT.ION").c_str(), c.upper));
    ASSERT_EQ(0, chmod(tree.host("SUB/descript.ion").c_str(), 0644));
    outside.put("FILES.BBS", "");
    outside.put("descript.ion", "OUT.ZIP Only outside\r\n");
    ASSERT_EQ(0, chmod(outside.host("descript.ion").c_str(), 0444));
    const Snapshot outsideBefore = snapshotOf(outside);
    OnlyDriveZ drives;
    Host* host = systemHost();
    const std::string sub = tree.dos() + "SUB\\";
    const std::string path = sub + "descript.ion";
    int top = host->holdDirectory(kNotHeld, "", tree.dos().c_str());
    ASSERT_NE(kNotHeld, top);
    int held = host->holdDirectory(top, "SUB", sub.c_str());
    ASSERT_NE(kNotHeld, held);
    ASSERT_EQ(0, rename(tree.host("SUB").c_str(), tree.host("SUB.real").c_str()));
    ASSERT_EQ(0, symlink(outside.host().c_str(), tree.host("SUB").c_str()));

    char other[64] = "";
    EXPECT_TRUE(host->otherSpelling(path.c_str(), other, sizeof other));
    EXPECT_STREQ("DESCRIPT.ION", other);
    EXPECT_EQ(c.readOnly, host->isReadOnly(path.c_str()));
    int fresh = host->openReplacement(path.c_str());
    if (c.readOnly) {
      EXPECT_EQ(-1, fresh);
    } else {
      ASSERT_GE(fresh, 0);
      EXPECT_EQ(4, host->writeHandle(fresh, "new\n", 4));
      EXPECT_EQ(kReplaceDone, host->finishReplacement(fresh, true));
    }
    host->releaseDirectory(held);
    host->releaseDirectory(top);

    std::string names;
    for (const std::string& name : tree.names("SUB.real"))
      names += (names.empty() ? "" : " ") + name;
    EXPECT_EQ(c.left, names);
    struct stat st;
    ASSERT_EQ(0, stat(tree.host("SUB.real/descript.ion").c_str(), &st));
    EXPECT_EQ(c.readOnly ? 0644u : c.upper, st.st_mode & 07777u);
    EXPECT_EQ(c.readOnly ? "LOWER.ZIP Written last\r\n" : "new\n",
              tree.read("SUB.real/descript.ion"));
    EXPECT_TRUE(outsideBefore == snapshotOf(outside)) << "the folder outside was changed";
  }
}

#endif  // !_WIN32

}  // namespace
