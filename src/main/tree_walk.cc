#include "main/tree_walk.h"

#include <string.h>

#include "convert/convert.h"
#include "main/run.h"
#include "platform/platform.h"

namespace {

const char kListName[] = "files.bbs";
// The list path adds "files.bbs" to a directory's path with its final
// backslash, and must fit in 79 characters.
const size_t kMostDirectoryPath = kPathSize - 1 - (sizeof kListName - 1);
// A level adds at least one letter and a backslash to "X:\": no walk goes
// deeper than this.
const int kMostLevels = (static_cast<int>(kMostDirectoryPath) - 3) / 2 + 1;

// One directory on the way down: where its listing stands, and how long
// the walk's path is there.  The path itself is shared by every level.
struct Level {
  DirectoryListing listing;
  unsigned char pathLength;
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

// Opens the directory in hand as the next level and converts it; false
// when it can't be read.
bool enter(TreeWalk& walk, const RunSettings& settings) {
  Level& level = walk.levels[walk.depth];
  if (openListing(walk.path, &level.listing) != kListingOpen) {
    TextStream* out = standardOutput();
    writeText(out, "\nCan't read directory ");
    writeDirectory(out, walk.path);
    walk.complete = false;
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
    TextStream* out = standardOutput();
    writeText(out, "\nThe current directory's path is longer than 69 characters: ");
    writeText(out, walk.path);
    writeText(out, walk.name);
    walk.complete = false;
    return false;
  }
  memcpy(walk.path + length, walk.name, nameLength);
  walk.path[length + nameLength] = '\\';
  walk.path[length + nameLength + 1] = '\0';
  return true;
}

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
    writeText(out, "\nThe current directory's path is longer than 69 characters: ");
    writeText(out, text);
    return false;
  }
  strcpy(walk.path, text);
  if (!root)
    strcat(walk.path, "\\");
  if (!enter(walk, settings))
    return false;
  while (walk.depth > 0) {
    Level& level = walk.levels[walk.depth - 1];
    walk.path[level.pathLength] = '\0';
    if (nextListed(walk.path, &level.listing, walk.name) != kListedDirectory) {
      closeListing(&level.listing);
      --walk.depth;
      // What the host kept of that directory may go.
      areaFinished();
      continue;
    }
    if (descendTo(walk))
      enter(walk, settings);
  }
  return walk.complete;
}
