#include "main/command_line.h"

#include <string.h>

#include "platform/platform.h"

namespace {

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int helpAndStop() {
  printHelp();
  return 1;
}

// A value too long for its field is refused whole: a cut area-file name
// would open another file, and a cut drive list would convert drives that
// the user excluded.
int refuse(const char* problem) {
  writeText(standardOutput(), problem);
  return helpAndStop();
}

// Applies one switch; -1 to go on, else the exit status.
int applyOne(const char* argument, RunSettings* settings) {
  TextStream* out = standardOutput();
  if (argument[0] != '-' && argument[0] != '/')
    return helpAndStop();
  char letter = upperCase(argument[1]);
  const char* value = argument[1] ? argument + 2 : argument + 1;
  switch (letter) {
    case '?':
      return helpAndStop();
    case 'C':
      if (value[0] == '{')
        settings->counterClose = '}';
      else if (value[0] == '(')
        settings->counterClose = ')';
      else if (value[0] == '[')
        settings->counterClose = ']';
      else
        return refuse("\nUnknown counter type!");
      return -1;
    case 'F':
      if (strlen(value) > kPathSize - 1)
        return refuse("\nThe area file name after /f is longer than 79 characters!");
      strcpy(settings->areaFilePath, value);
      settings->useAreaFile = true;
      return -1;
    case 'L':
      settings->stripDesignators = false;
      return -1;
    case 'N':
      settings->skipExistenceCheck = true;
      return -1;
    case 'S':
      settings->stripCounters = true;
      return -1;
    case 'X': {
      size_t length = strlen(value);
      if (length > kDriveListSize - 1)
        return refuse("\nMore than 7 drives after /x!");
      for (size_t i = 0; i <= length; ++i)
        settings->excludedDrives[i] = upperCase(value[i]);
      return -1;
    }
    default:
      writeText(out, "\nUnknown option letter!");
      writeChar(out, letter);
      writeText(out, "\n");
      return -1;
  }
}

}  // namespace

int parseCommandLine(int count, const char* const* arguments, RunSettings* settings) {
  for (int i = 0; i < count; ++i) {
    int status = applyOne(arguments[i], settings);
    if (status >= 0)
      return status;
  }
  return -1;
}

void printHelp() {
  writeText(standardOutput(),
            "\n"
            "BLURBIT reads files.bbs and creates corresponding 4DOS descriptions\n"
            "in descript.ion. If no parameters are used, BLURBIT defaults to\n"
            "processing all files listed in files.bbs that exist in the current\n"
            "directory, strips any /t, /b or /tb desginators, and leaves the download\n"
            "counters in the description. If the /f option is used, BLURBIT will use\n"
            "the specified Maximus 2.0x AREA.DAT file to find your filelists, and\n"
            "will place new descript.ion files in the appropriate file areas.\n"
            "\n"
            "Syntax:\n"
            "BLURBIT [/f<filename>] [/s] [/c<char>] [/l] [/n] [/x<drive(s)>] [/?]\n"
            "\n"
            "/f<filename> - name of Maximus 2.0x AREA.DAT file to use.\n"
            "/s           - Strip download counters from description.\n"
            "/c<char>     - Counter bracket type - can be \"{\", \"(\", or \"[\" (default).\n"
            "/l           - Leave /t, /b, or /tb designators in description.\n"
            "/n           - No checking for existence of listed files (faster).\n"
            "/x<drive(s)> - eXclude <drive(s)> from processing IE: /xg to skip drive G:\n"
            "               (only valid when using /f option).\n"
            "/?           - View help message.\n");
}
