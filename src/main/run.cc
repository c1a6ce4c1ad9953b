#include "run.h"

#include <string.h>

#include "../areas/area_file.h"
#include "../convert/convert.h"
#include "../platform/file_services.h"
#include "../platform/run_end.h"
#include "../platform/text_stream.h"
#include "command_line.h"
#include "settings.h"

namespace {

const char kVersion[] = "0.82/b4";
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

int16_t currentDirectoryArea() {
  TextStream* out = standardOutput();
  AreaEntry& area = g_areaTable[0];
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
  printBanner();
  parseCommandLine(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0));
  int16_t count;
  if (g_settings.useAreaFile) {
    writeText(out, "\nSearching ");
    writeText(out, g_settings.areaFilePath);
    writeText(out, " for file areas...\n");
    count = readAreaFile();
  } else {
    count = currentDirectoryArea();
  }
  for (int16_t index = 0; index < count; ++index)
    convertArea(index);
  writeText(out, "\n\nDone! Good luck, and win awards!\n");
  return 0;
}
