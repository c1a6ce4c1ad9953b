#include "main/tree_walk.h"

#include <string.h>

#include "convert/convert.h"
#include "main/run.h"
#include "platform/platform.h"

namespace {

const char kListName[] = "files.bbs";
// A directory's path with its final backslash: "descript.ion" added to it
// must fit in 79 characters.
const size_t kMostDirectoryPath = kMostAreaDirectory;
// A level adds at least one letter and a backslash to "X:\": no walk goes
// deeper than this.
const int kMostLevels = (static_cast<int>(kMostDirectoryPath) - 3) / 2 + 1;

// One directory on the way down: the host's hold on it, where its listing
// stands, and how long the walk's path is there.  The path itself is
// shared by every level.  Off MS-DOS, where a folder can be mounted inside
// itself, the directory's identity too.
struct Level {
  DirectoryListing listing;
  int held;
  unsigned char pathLength;
#if !defined(BLURBIT_MSDOS)
  DirectoryIdentity identity;
  bool identified;
#endif
};

// The whole state of a walk: one path and one position per level, static
// for the small stack of the MS-DOS build.
struct TreeWalk {
  Level levels[kMostLevels];
  int depth;                 // levels in use
  char path[kPathSize];      // the directory in hand, with its final backslash
  char name[kListedNameSize];
  bool firstArea;            // no area converted yet
  bool complete;             // nothing failed so far
};

TreeWalk g_walk;

// "X:\DIR\SUB" for "X:\DIR\SUB\"; the root keeps its backslash.
void writeDirectory(TextStream* out, const char* path) {
  size_t length = strlen(path);
  if (length > 3 && path[length - 1] == '\\') {
    writeBytes(out, path, static_cast<int>(length - 1));
    return;
  }
  writeText(out, path);
}

// Converts the directory in hand if it holds a list (with /a, whether or
// not it does).
void convertIfListed(TreeWalk& walk, const RunSettings& settings) {
  AreaEntry area;
  strcpy(area.directoryPath, walk.path);
  strcpy(area.listPath, walk.path);
  strcat(area.listPath, kListName);
  // With /a every directory is an area: its archives describe its files.
  if (!settings.archiveDescriptions && !pathExists(area.listPath))
    return;
  TextStream* out = standardOutput();
  writeText(out, "\nProcessing ");
  writeText(out, area.listPath);
  // Each directory is an area of its own, converted as a run inside it
  // converts it.
  if (!convertAndFinish(soleArea(area), settings, walk.firstArea))
    walk.complete = false;
  walk.firstArea = false;
}

void sayUnreadable(TreeWalk& walk) {
  TextStream* out = standardOutput();
  writeText(out, "\nCan't read directory ");
  writeDirectory(out, walk.path);
  walk.complete = false;
}

#if !defined(BLURBIT_MSDOS)
// True when the directory in hand, held as `level`, is one of those above
// it (a folder mounted inside itself): walked again, it would be walked
// without end.  Said under /v; the walk passes over it, and nothing is
// lost, since the walk is in that directory already.
bool isOwnAncestor(TreeWalk& walk, Level& level, const RunSettings& settings) {
  level.identified = directoryIdentity(walk.path, &level.identity);
  if (!level.identified)
    return false;
  for (int i = 0; i < walk.depth; ++i) {
    const Level& above = walk.levels[i];
    if (!above.identified || !sameIdentity(above.identity, level.identity))
      continue;
    if (settings.verbose) {
      TextStream* out = standardOutput();
      writeText(out, "\nPassed over ");
      writeDirectory(out, walk.path);
      writeText(out, ": it is ");
      char saved = walk.path[above.pathLength];
      walk.path[above.pathLength] = '\0';
      writeDirectory(out, walk.path);
      walk.path[above.pathLength] = saved;
      writeText(out, " again");
    }
    return true;
  }
  return false;
}
#endif

// Enters the directory in hand, the subdirectory `name` of the deepest
// level (or the top, with no level yet), as the next level and converts
// it; false when it can't be read or is passed over.
bool enter(TreeWalk& walk, const char* name, const RunSettings& settings) {
  Level& level = walk.levels[walk.depth];
  int parent = walk.depth == 0 ? kNotHeld : walk.levels[walk.depth - 1].held;
  level.held = holdDirectory(parent, name, walk.path);
  if (level.held == kNotHeld) {
    sayUnreadable(walk);
    return false;
  }
#if !defined(BLURBIT_MSDOS)
  if (isOwnAncestor(walk, level, settings)) {
    releaseDirectory(level.held);
    return false;
  }
#endif
  if (openListing(walk.path, &level.listing) != kListingOpen) {
    releaseDirectory(level.held);
    sayUnreadable(walk);
    return false;
  }
  level.pathLength = static_cast<unsigned char>(strlen(walk.path));
  ++walk.depth;
  convertIfListed(walk, settings);
  return true;
}

// Makes the walk's path that of the subdirectory `walk.name` of the
// directory in hand; false, with the path unchanged, when its list path
// would not fit, or the walk is as deep as it goes.
bool descendTo(TreeWalk& walk) {
  size_t length = walk.levels[walk.depth - 1].pathLength;
  size_t nameLength = strlen(walk.name);
  if (length + nameLength + 1 > kMostDirectoryPath || walk.depth == kMostLevels) {
    sayDirectoryTooLong(walk.path, walk.name);
    walk.complete = false;
    return false;
  }
  memcpy(walk.path + length, walk.name, nameLength);
  walk.path[length + nameLength] = '\\';
  walk.path[length + nameLength + 1] = '\0';
  return true;
}

#if !defined(BLURBIT_MSDOS)
// A subdirectory whose name no DOS path can hold (a backslash in it, on
// Linux), named by the host path in `walk.name`: neither it nor anything
// below it can be walked, and the user may not know it is there.
void passOverUnnamed(TreeWalk& walk) {
  TextStream* out = standardOutput();
  writeText(out, "\nCan't enter directory ");
  writeText(out, walk.name);
  writeText(out, ": no DOS path can name it (its name holds a backslash).");
  walk.complete = false;
}
#endif

}  // namespace

bool convertTree(const RunSettings& settings) {
  TreeWalk& walk = g_walk;
  walk.depth = 0;
  walk.firstArea = true;
  walk.complete = true;
  TextStream* out = standardOutput();
  char text[kPathSize] = "";
  if (currentDirectory(text) != 0) {
    writeText(out, "\nThe current directory lies on no drive, or its path is too long.");
    return false;
  }
  size_t length = strlen(text);
  bool root = length > 0 && text[length - 1] == '\\';
  if (length + (root ? 0 : 1) > kMostDirectoryPath) {
    sayDirectoryTooLong(text, "");
    return false;
  }
  strcpy(walk.path, text);
  if (!root)
    strcat(walk.path, "\\");
  if (!enter(walk, "", settings))
    return false;
  while (walk.depth > 0) {
    Level& level = walk.levels[walk.depth - 1];
    walk.path[level.pathLength] = '\0';
    int listed = nextListed(walk.path, &level.listing, walk.name);
#if !defined(BLURBIT_MSDOS)
    if (listed == kListedNoDosName) {
      passOverUnnamed(walk);
      continue;
    }
#endif
    if (listed != kListedDirectory) {
      closeListing(&level.listing);
      releaseDirectory(level.held);
      --walk.depth;
      // What the host kept of that directory may go.
      areaFinished();
      continue;
    }
    if (descendTo(walk))
      enter(walk, walk.name, settings);
  }
  return walk.complete;
}
