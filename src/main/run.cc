#include "main/run.h"

#include <string.h>

#include "areas/area_file.h"
#include "main/area_report.h"
#include "convert/convert.h"
#include "main/command_line.h"
#include "platform/platform.h"

namespace {

// The list path adds "\files.bbs" to the directory's text, and must fit in
// 79 characters.
const size_t kMaxDirectoryText = kPathSize - 1 - 10;

void appendBackslashIfMissing(char* path) {
  size_t length = strlen(path);
  if (length == 0 || path[length - 1] != '\\') {
    path[length] = '\\';
    path[length + 1] = '\0';
  }
}

// The identity of area `index`'s directory.  Elsewhere than on MS-DOS each
// is asked once and kept; the DOS data segment has no room for 256 of
// them, and DOS makes one from the path's text alone, at no disk access.
#if defined(BLURBIT_MSDOS)
bool areaIdentity(const AreaTable& table, int16_t index, DirectoryIdentity* identity) {
  char directory[kPathSize];
  return directoryText(table.areas[index].directoryPath, directory) &&
         directoryIdentity(directory, identity);
}
void forgetIdentities() {}
#else
DirectoryIdentity g_identities[kMaxAreas];
unsigned char g_identityAsked[kMaxAreas];  // 0 not yet, 1 known, 2 none
bool areaIdentity(const AreaTable& table, int16_t index, DirectoryIdentity* identity) {
  if (g_identityAsked[index] == 0) {
    char directory[kPathSize];
    bool known = directoryText(table.areas[index].directoryPath, directory) &&
                 directoryIdentity(directory, &g_identities[index]);
    g_identityAsked[index] = known ? 1 : 2;
  }
  *identity = g_identities[index];
  return g_identityAsked[index] == 1;
}
void forgetIdentities() {
  memset(g_identityAsked, 0, sizeof g_identityAsked);
}
#endif

// The areas from `first` on whose directory is that of `first` and that
// are not converted yet: they are converted together, when the first of
// them comes.  `converted` gains them.
AreaGroup groupFrom(const AreaTable& table, int16_t areas, int16_t first,
                    unsigned char* converted) {
  AreaGroup group;
  memset(&group, 0, sizeof group);
  group.areas = table.areas;
  group.count = areas;
  addToGroup(&group, first);
  DirectoryIdentity identity;
  DirectoryIdentity other;
  if (areaIdentity(table, first, &identity)) {
    for (int16_t i = static_cast<int16_t>(first + 1); i < areas; ++i)
      if (!(converted[i / 8] >> (i % 8) & 1) && areaIdentity(table, i, &other) &&
          sameIdentity(identity, other))
        addToGroup(&group, i);
  }
  for (int i = 0; i < kMaxAreas / 8; ++i)
    converted[i] = static_cast<unsigned char>(converted[i] | group.members[i]);
  return group;
}

}  // namespace

void printBanner() {
  TextStream* out = standardOutput();
  writeText(out, "\nBLURBIT  Maximus files.bbs --> 4DOS descript.ion utility, ver. ");
  writeText(out, kVersion);
  writeText(out, "\nCopyright (C) 2026 the BLURBIT developers. Free to use and share.\n");
}

int16_t currentDirectoryArea(AreaEntry* entry) {
  TextStream* out = standardOutput();
  AreaEntry& area = *entry;
  char text[kPathSize] = "";
  if (currentDirectory(text) != 0) {
    writeText(out, "\nThe current directory lies on no drive, or its path is too long.");
    return 0;
  }
  if (strlen(text) > kMaxDirectoryText) {
    writeText(out, "\nThe current directory's path is longer than 69 characters: ");
    writeText(out, text);
    return 0;
  }
  // At the root of a drive the text already ends in a backslash.
  strcpy(area.directoryPath, text);
  appendBackslashIfMissing(area.directoryPath);
  strcpy(area.listPath, area.directoryPath);
  strcat(area.listPath, "files.bbs");
  writeText(out, "\nProcessing ");
  writeText(out, area.listPath);
  return 1;
}

int runBlurbit(int argc, const char* const* argv) {
  TextStream* out = standardOutput();
  int count = argc > 0 ? argc - 1 : 0;
  const char* const* arguments = argv + (argc > 0 ? 1 : 0);
  // --version is the version alone, for scripts that read it.
  if (asksForVersion(count, arguments)) {
    printVersion();
    return kRunDone;
  }
  printBanner();
  RunSettings settings;
  int status = parseCommandLine(count, arguments, &settings);
  if (status >= 0)
    return status;
  // Some 40 KB: static, for the small stack of the MS-DOS build.
  static AreaTable table;
  int16_t areas;
  bool allFound;
  if (settings.useAreaFile) {
    writeText(out, "\nSearching ");
    writeText(out, settings.areaFilePath);
    writeText(out, " for file areas...\n");
    AreaFileResult found = readAreaFile(settings, &table);
    areas = found.count;
    allFound = areaFileComplete(found);
  } else {
    areas = currentDirectoryArea(&table.areas[0]);
    allFound = areas == 1;
  }
  bool allConverted = true;
  forgetIdentities();
  unsigned char converted[kMaxAreas / 8];
  memset(converted, 0, sizeof converted);
  for (int16_t index = 0; index < areas; ++index) {
    if (converted[index / 8] >> (index % 8) & 1)
      continue;  // converted with an earlier area of its directory
    AreaGroup group = groupFrom(table, areas, index, converted);
    AreaResult result = convertGroup(group, settings, index == 0);
    if (!areaConverted(result))
      allConverted = false;
    if (settings.verbose)
      reportGroup(group, result, settings.utf8Output);
    areaFinished();
  }
  writeText(out, "\n\nDone! Good luck, and win awards!\n");
  return allFound && allConverted ? kRunDone : kRunIncomplete;
}
