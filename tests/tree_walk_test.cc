// /r's walk over a host that lists directories: what it says of the
// directories it can't enter, how deep it goes, and how much of the tree
// it asks the host to hold at once.
#include "main/tree_walk.h"

#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "line_ends.h"
#include "memory_host.h"

namespace {

const char kDone[] = "\n\nDone! Good luck, and win awards!\n";

// The in-memory host with listings: each directory's subdirectories in
// byte order of their spellings.  It keeps, as the Linux host does, what
// it read of each directory until the run says it is done with an area,
// but for the directories whose listing is open; `mostHeld` is the most
// directories it held at once.
class ListingHost : public MemoryHost {
 public:
  std::set<std::string> unreadable;    // keys of directories that can't be listed
  std::set<std::string> noDosName;     // keys listed as kListedNoDosName
  size_t mostHeld = 0;

  int openListing(const char* directory, DirectoryListing* listing) override {
    std::string key = keyOf(directory);
    if (unreadable.count(key))
      return kListingUnreadable;
    std::vector<std::string> names;
    for (const std::string& spelling : this->names()) {
      std::string child = keyOf(spelling);
      size_t slash = child.rfind('\\');
      if (slash != std::string::npos && child.substr(0, slash) == key &&
          find(spelling)->kind == kDirectory)
        names.push_back(spelling);
    }
    levels_.push_back({key, names, 0});
    size_t level = levels_.size() - 1;
    memcpy(listing->state, &level, sizeof level);
    held_.insert(key);
    mostHeld = held_.size() > mostHeld ? held_.size() : mostHeld;
    return kListingOpen;
  }

  int nextListed(const char*, DirectoryListing* listing, char* name) override {
    Level& level = levels_[levelIn(listing)];
    if (level.next == level.names.size())
      return kListingDone;
    std::string spelling = level.names[level.next++];
    while (spelling.back() == '\\')
      spelling.pop_back();
    std::string last = spelling.substr(spelling.find_last_of("\\/") + 1);
    if (noDosName.count(keyOf(spelling))) {
      strcpy(name, ("/host/" + last).c_str());
      return kListedNoDosName;
    }
    strcpy(name, last.c_str());
    return kListedDirectory;
  }

  void closeListing(DirectoryListing* listing) override {
    levels_.resize(levelIn(listing));
  }

  void areaFinished() override {
    MemoryHost::areaFinished();
    held_.clear();
    for (const Level& level : levels_)
      held_.insert(level.key);
  }

 private:
  struct Level {
    std::string key;
    std::vector<std::string> names;
    size_t next;
  };
  size_t levelIn(DirectoryListing* listing) {
    size_t level;
    memcpy(&level, listing->state, sizeof level);
    return level;
  }
  std::vector<Level> levels_;
  std::set<std::string> held_;
};

// Walks the tree below the host's current directory: whether it was all
// converted, and what the walk said.
bool walk(ListingHost& host, std::string* output) {
  RunSettings settings;
  bool complete;
  {
    HostInUse use(&host);
    complete = convertTree(settings);
    writeText(standardOutput(), kDone);
  }
  *output = host.flushedOutput();
  return complete;
}

std::string processing(const std::string& directory) {
  return "\nProcessing " + directory + "files.bbs";
}

void addArea(ListingHost& host, const std::string& directory) {
  host.addFile(directory + "FILES.BBS", "A.ZIP Here\r\n");
  host.addFile(directory + "A.ZIP", "");
}

// A directory that can't be read is named without its final backslash,
// but a drive's root keeps it; neither stops the walk beside it.
TEST(TreeWalk, DirectoriesThatCantBeEntered) {
  struct Case {
    const char* what;
    const char* unreadable;
    const char* noDosName;
    std::string output;
  };
  const Case cases[] = {
      {"the drive's root", "C:", "", "\nCan't read directory C:\\"},
      {"a folder", "C:\\LOCKED", "",
       processing("C:\\") + "\nFinding/writing descriptions..." +
           "\nCan't read directory C:\\LOCKED" + processing("C:\\NEXT\\")},
      {"a folder that no DOS path can name", "", "C:\\LOCKED",
       processing("C:\\") + "\nFinding/writing descriptions..." +
           "\nCan't enter directory /host/LOCKED: no DOS path can name it (its name holds a "
           "backslash)." +
           processing("C:\\NEXT\\")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListingHost host;
    addArea(host, "C:\\");
    addArea(host, "C:\\LOCKED\\");
    addArea(host, "C:\\LOCKED\\BELOW\\");
    addArea(host, "C:\\NEXT\\");
    host.unreadable.insert(c.unreadable);
    host.noDosName.insert(c.noDosName);
    std::string output;
    EXPECT_FALSE(walk(host, &output));
    EXPECT_EQ(crlf(c.output + kDone), output);
    EXPECT_EQ("", host.contents("C:\\LOCKED\\descript.ion"));
    EXPECT_EQ("", host.contents("C:\\LOCKED\\BELOW\\descript.ion"));
  }
}

// One-letter folders from a drive's root: 32 levels below it make a
// directory of 66 characters, the longest that DESCRIPT.ION fits in, and
// the walk goes that deep; the 33rd is too long.
TEST(TreeWalk, DeepestFoldersOfOneLetter) {
  ListingHost host;
  std::string directory = "C:\\";
  for (int level = 1; level <= 33; ++level) {
    directory += "A\\";
    host.addDirectory(directory);
  }
  std::string deepest = directory.substr(0, directory.size() - 2);
  ASSERT_EQ(67u, deepest.size());
  addArea(host, deepest);
  addArea(host, directory);
  std::string output;
  EXPECT_FALSE(walk(host, &output));
  EXPECT_EQ(crlf(processing(deepest) + "\nFinding/writing descriptions..." +
                 "\nThe current directory's path is longer than 66 characters: " +
                 directory.substr(0, directory.size() - 1) + kDone),
            output);
  EXPECT_EQ("A.ZIP Here\r\n", host.contents(deepest + "descript.ion"));
}

// The directory the walk starts in: one of 66 characters is walked; one
// of 67 is refused before its list is read, as a folder below it would be.
TEST(TreeWalk, StartingDirectoryAtTheLimit) {
  struct Case {
    size_t length;
    bool complete;
  };
  for (const Case& c : {Case{66, true}, Case{67, false}}) {
    SCOPED_TRACE(c.length);
    ListingHost host;
    const std::string start = "C:\\" + std::string(c.length - 3, 'S');
    host.setCurrentDirectory(start);
    addArea(host, start + "\\");
    std::string output;
    EXPECT_EQ(c.complete, walk(host, &output));
    EXPECT_EQ(crlf((c.complete ? processing(start + "\\") + "\nFinding/writing descriptions..."
                               : "\nThe current directory's path is longer than 66 characters: " +
                                     start) +
                   kDone),
              output);
    EXPECT_EQ(c.complete ? "A.ZIP Here\r\n" : "", host.contents(start + "\\descript.ion"));
  }
}

// The walk needs no more of the host for a wide tree than for a narrow
// one: what the host read of a directory may go once its listing is done,
// whether or not the directory held a list.
TEST(TreeWalk, WideTreeHoldsOnlyTheWayDown) {
  ListingHost host;
  for (int i = 0; i < 40; ++i)
    host.addDirectory("C:\\ARCHIVE\\F" + std::to_string(100 + i) + "\\SUB");
  addArea(host, "C:\\ARCHIVE\\F139\\SUB\\");
  std::string output;
  EXPECT_TRUE(walk(host, &output));
  EXPECT_EQ(crlf(processing("C:\\ARCHIVE\\F139\\SUB\\") + "\nFinding/writing descriptions..." +
                 kDone),
            output);
  EXPECT_LE(host.mostHeld, 4u) << "the root, ARCHIVE, a folder and its SUB";
}

}  // namespace
