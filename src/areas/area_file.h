// File areas from a Maximus area file: a 2.0x AREA.DAT, or the FAREA.DAT
// that Maximus 3 and Maximus NG write.
#ifndef BLURBIT_AREAS_AREA_FILE_H_
#define BLURBIT_AREAS_AREA_FILE_H_

#include <stdint.h>

#include "run_types.h"

/// How the reading of the area file ended.
enum AreaFileOutcome {
  kAreaFileRead,        // read to its end (records may have been passed over)
  kAreaFileUnopened,    // it can't be opened
  kAreaFileNotAreaFile, // a device, a directory, or no record length
  kAreaFileReadFailed,  // a read or a positioning failed part-way
  kAreaFileTooMany,     // more areas than the table holds: the rest left
  kAreaFileDamaged,     // read as far as it could be understood, or with a
                        // damaged index beside it
};

struct AreaFileResult {
  AreaFileOutcome outcome;
  int16_t count;     // the areas stored, from entry 0 on
  long passedOver;   // damaged records passed over with a notice
};

/// True when every area that the file names was taken.
inline bool areaFileComplete(const AreaFileResult& result) {
  return result.outcome == kAreaFileRead && result.passedOver == 0;
}

/// Reads settings.areaFilePath (either kind, told by its first bytes),
/// stores each file area found in `table` from entry 0 on (passing over the
/// drives in settings.excludedDrives and the records of message areas and
/// divisions), lists it, and says how it went.
AreaFileResult readAreaFile(const RunSettings& settings, AreaTable* table);

#endif  // BLURBIT_AREAS_AREA_FILE_H_
