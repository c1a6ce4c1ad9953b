// What /a takes from a file that may be an archive: the one line that its
// FILE_ID.DIZ (or DESC.SDI) gives, and for /v the archives that could not
// be read, and why.
#ifndef BLURBIT_CONVERT_ARCHIVE_TEXT_H_
#define BLURBIT_CONVERT_ARCHIVE_TEXT_H_

#include "convert/diz_text.h"
#include "platform/platform.h"
#include "run_types.h"

/// Whether this build reads archives at all: the MS-DOS one has no room
/// for a reader yet, and takes /a without describing anything from them.
#if defined(BLURBIT_MSDOS)
const bool kReadsArchives = false;
#else
const bool kReadsArchives = true;
#endif

/// The line an archive gives.
struct ArchiveLine {
  char text[kDizTextMost];
  int length;
  bool utf8;  // UTF-8 already (/u): not converted again
};

/// Room for the names of the first unreadable archives and their reasons,
/// "A.ARJ (no reader for ARJ), B.ZIP (damaged)", and a terminator.
const int kUnreadableNamesSize = 160;

/// The archives of one area that could not be read.
struct UnreadableArchives {
  long count;
  long named;  // of them, those in `names`
  char names[kUnreadableNamesSize];
};

void startUnreadable(UnreadableArchives* unreadable);

/// Reads the archive at `path` (whose name in its directory is `name`)
/// into `line`, with the text rule and the code page of `settings`.  True
/// when it gives a line; an archive that could not be read is counted in
/// `unreadable`, and gives none.
bool readArchiveLine(const char* path, TextSpan name, const RunSettings& settings,
                     ArchiveLine* line, UnreadableArchives* unreadable);

#endif  // BLURBIT_CONVERT_ARCHIVE_TEXT_H_
