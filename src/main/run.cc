#include "main/run.h"

#include <string.h>

#include "areas/area_file.h"
#include "main/area_report.h"
#include "convert/convert.h"
#include "main/command_line.h"
#include "main/tree_walk.h"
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
  } else if (settings.recurse) {
    // The walk converts each directory as it comes to it: no table.
    allFound = convertTree(settings);
    areas = 0;
  } else {
    areas = currentDirectoryArea(&table.areas[0]);
    allFound = areas == 1;
  }
  bool allConverted = true;
  for (int16_t index = 0; index < areas; ++index) {
    AreaResult result = convertArea(table.areas[index], settings, index == 0);
    if (!areaConverted(result))
      allConverted = false;
    if (settings.verbose)
      reportArea(table.areas[index], result, settings.utf8Output);
    areaFinished();
  }
  writeText(out, "\n\nDone! Good luck, and win awards!\n");
  return allFound && allConverted ? kRunDone : kRunIncomplete;
}
