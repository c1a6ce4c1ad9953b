// What the readers of both kinds of area file share: the download path made
// into a directory, the checks that an entry must pass, and the lines said
// about each record.
#ifndef BLURBIT_AREAS_AREA_ENTRY_H_
#define BLURBIT_AREAS_AREA_ENTRY_H_

#include "areas/area_file.h"
#include "run_types.h"

/// How far a path of a record could be read.
enum RecordText {
  kTextRead,     // whole, terminated
  kTextNoEnd,    // its terminator is not inside the record
  kTextTooLong,  // longer than 79 characters
};

/// Room for a download path as read (80 characters, so that a final "\/"
/// may make 79 of them), the separator added to it, and the terminator.
const int kDirectoryRoom = kPathSize + 2;

/// One file area as a record gives it.  `directory` and `list` are
/// terminated wherever their state is kTextRead; an empty list means the
/// default list in the directory.
struct RecordArea {
  const char* name;
  RecordText directoryState;
  char* directory;  // room for kDirectoryRoom
  RecordText listState;
  const char* list;
  const char* defaultList;  // "FILES.BBS", or "files.bbs" as Maximus 3 names it
};

/// What became of a record handed to takeArea.
enum TakeOutcome {
  kTaken,       // stored and listed
  kPassedOver,  // damaged or too long: said, and counted in passedOver
  kTableFull,   // a 257th area: said; the rest of the file is left
};

/// Ends a download path in one separator, as the conversion appends names to
/// it: a final "\/" or "/\" (the Unix area compiler adds "/" to every path)
/// is one; a final "/" in a path of backslashes becomes a backslash; a path
/// without one gets one, "/" where "/" alone separates its names, else "\".
/// "X:" alone, the drive's current directory, stays as it is.  `path` has
/// room for one character more.
void endInSeparator(char* path);

/// Checks the record's paths, ends the directory in a separator, and stores
/// and lists the area as entry result->count.
TakeOutcome takeArea(const RecordArea& record, AreaTable* table, AreaFileResult* result);

/// "Passing over area <name>: <why>"; `name` nullptr for a name with no end.
void passOverArea(const char* name, const char* why);

/// True when `drive`, the first byte of a download path, is among the
/// excluded drives.
bool driveExcluded(const RunSettings& settings, char drive);

/// "<path> is not a Maximus area file."
void sayNotAnAreaFile(const char* path);

#endif  // BLURBIT_AREAS_AREA_ENTRY_H_
