#include "main/command_line.h"

#include <string.h>

#include "convert/code_page.h"
#include "platform/platform.h"

namespace {

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Where an argument leaves the run: the help text ends it with status 0
// (--help) or 1 (/? and usage errors).
enum Step { kGoOn, kHelpThenSuccess, kHelpThenFailure, kVersionAsked };

// The exit status of a step that ends the run.
int statusOf(Step step) {
  return step == kHelpThenFailure ? 1 : 0;
}

// Writes `text` unless the arguments are only being looked at.
void say(bool speak, const char* text) {
  if (speak)
    writeText(standardOutput(), text);
}

Step helpAndStop(bool speak, Step step) {
  if (speak)
    printHelp();
  return step;
}

// A value too long for its field is refused whole: a cut area-file name
// would open another file, and a cut drive list would convert drives that
// the user excluded.
Step refuse(bool speak, const char* problem) {
  say(speak, problem);
  return helpAndStop(speak, kHelpThenFailure);
}

// The long options of Unix programs.  Nothing else may come of them: a
// user who typed --help in a file area must not get its DESCRIPT.ION
// rewritten.
Step applyLong(const char* argument, bool speak) {
  if (strcmp(argument, "--help") == 0)
    return helpAndStop(speak, kHelpThenSuccess);
  if (strcmp(argument, "--version") == 0) {
    if (speak)
      printVersion();
    return kVersionAsked;
  }
  say(speak, "\nUnknown option ");
  say(speak, argument);
  say(speak, "!");
  return helpAndStop(speak, kHelpThenFailure);
}

bool isSwitchMark(char c) {
  return c == '-' || c == '/';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Room for the digits of a code page after /u, and one more to tell a
// longer number.
const int kCodePageDigits = 6;

// Applies the switch whose letter stands at `at` (after its mark) and
// moves `at` past what it took: nothing more for a switch without a value,
// the rest of the argument for /f, /c, /x and /z, the digits after it for /u.
// With `speak` clear nothing is written.
Step applySwitch(const char** at, RunSettings* settings, bool speak) {
  const char* text = *at;
  char letter = upperCase(text[0]);
  const char* value = text[0] ? text + 1 : text;
  *at = value;
  switch (letter) {
    case '?':
    case 'H':  // -h and /h, as other programs take them
      return helpAndStop(speak, kHelpThenFailure);
    case 'A':
      settings->archiveDescriptions = true;
      return kGoOn;
    case 'C':
      *at = value + strlen(value);
      if (value[0] == '{')
        settings->counterClose = '}';
      else if (value[0] == '(')
        settings->counterClose = ')';
      else if (value[0] == '[')
        settings->counterClose = ']';
      else
        return refuse(speak, "\nUnknown counter type!");
      return kGoOn;
    case 'D':
      settings->dropColumns = true;
      return kGoOn;
    case 'F':
      *at = value + strlen(value);
      if (strlen(value) > kPathSize - 1)
        return refuse(speak, "\nThe area file name after /f is longer than 79 characters!");
      strcpy(settings->areaFilePath, value);
      settings->useAreaFile = true;
      return kGoOn;
    case 'Z':
      *at = value + strlen(value);
      if (strlen(value) > kPathSize - 1)
        return refuse(speak, "\nThe compress.cfg name after /z is longer than 79 characters!");
      strcpy(settings->unpackersPath, value);
      settings->useUnpackers = true;
      return kGoOn;
    case 'K':
      settings->keepOldEntries = true;
      return kGoOn;
    case 'L':
      settings->stripDesignators = false;
      return kGoOn;
    case 'M':
      settings->mergeContinuations = true;
      return kGoOn;
    case 'N':
      settings->skipExistenceCheck = true;
      return kGoOn;
    case 'R':
      settings->recurse = true;
      return kGoOn;
    case 'S':
      settings->stripCounters = true;
      return kGoOn;
    case 'U': {
      int length = 0;
      while (isDigit(value[length]))
        ++length;
      *at = value + length;
      int16_t number = 437;
      if (length > 0) {
        char digits[kCodePageDigits];
        int kept = length < kCodePageDigits - 1 ? length : kCodePageDigits - 1;
        memcpy(digits, value, kept);
        digits[kept] = '\0';
        number = codePageNumber(digits);
      }
      if (number == 0)
        return refuse(speak, "\nUnknown code page!");
      settings->utf8Output = true;
      settings->codePage = number;
      return kGoOn;
    }
    case 'V':
      settings->verbose = true;
      return kGoOn;
    case 'X': {
      *at = value + strlen(value);
      size_t length = strlen(value);
      if (length > kDriveListSize - 1)
        return refuse(speak, "\nMore than 7 drives after /x!");
      for (size_t i = 0; i <= length; ++i)
        settings->excludedDrives[i] = upperCase(value[i]);
      return kGoOn;
    }
    default:
      if (speak) {
        TextStream* out = standardOutput();
        writeText(out, "\nUnknown option letter!");
        writeChar(out, letter);
        writeText(out, "\n");
      }
      return kGoOn;
  }
}

// Applies one argument: switches written together, as MS-DOS users type
// them ("/s/n", "-s-n", "/sn"), are each taken in turn.  With `speak`
// clear nothing is written.
Step applyOne(const char* argument, RunSettings* settings, bool speak) {
  if (!isSwitchMark(argument[0]))
    return helpAndStop(speak, kHelpThenFailure);
  if (argument[0] == '-' && argument[1] == '-')
    return applyLong(argument, speak);
  const char* at = argument + 1;
  do {
    Step step = applySwitch(&at, settings, speak);
    if (step != kGoOn)
      return step;
    // A mark between switches only separates them.
    if (isSwitchMark(*at))
      ++at;
  } while (*at);
  return kGoOn;
}

// The step that ends the run, or kGoOn.
Step applyAll(const CommandArguments& arguments, RunSettings* settings, bool speak) {
  for (int i = 0; i < arguments.count; ++i) {
    Step step = applyOne(argumentAt(arguments, i), settings, speak);
    if (step != kGoOn)
      return step;
  }
  // A tree's directories and an area file's areas are two ways of choosing
  // the areas: the user must say which.
  if (settings->recurse && settings->useAreaFile)
    return refuse(speak, "\n/r and /f can't be used together!");
  // The unpackers describe archives: without /a there are none to read.
  if (settings->useUnpackers && !settings->archiveDescriptions)
    return refuse(speak, "\n/z needs /a!");
  return kGoOn;
}

}  // namespace

int parseCommandLine(const CommandArguments& arguments, RunSettings* settings) {
  Step step = applyAll(arguments, settings, true);
  return step == kGoOn ? -1 : statusOf(step);
}

bool asksForVersion(const CommandArguments& arguments) {
  RunSettings scratch;
  return applyAll(arguments, &scratch, false) == kVersionAsked;
}

void printVersion() {
  TextStream* out = standardOutput();
  writeText(out, "blurbit ");
  writeText(out, kVersion);
  writeText(out, "\n");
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
            "/r           - Recurse: every directory below that holds files.bbs.\n"
            "/m           - Merge indented continuation lines into the description.\n"
            "/u[<cp>]     - UTF-8 for today's file managers; list in code page <cp> (437).\n"
            "/k           - Keep descriptions of files that files.bbs does not list.\n"
            "/d           - Drop size and date columns before descriptions.\n"
            "/a           - FILE_ID.DIZ for archives that files.bbs does not describe.\n"
            "/z<file>     - With /a, unpack archives with this Maximus compress.cfg.\n"
            "/v           - Verbose: say what became of each area.\n"
            "/?           - View help message.\n");
}
