// What the parts of a run hand each other: the run's options and the table
// of file areas.  It includes nothing of the parts, so that each of them can
// include it.
#ifndef BLURBIT_RUN_TYPES_H_
#define BLURBIT_RUN_TYPES_H_

#include <stdint.h>

#include "platform/far_memory.h"
#include "platform/platform.h"

struct ArchiverTable;  // convert/compress_config.h

const char kVersion[] = "0.82/b4";
const int kDriveListSize = 8;   // 7 letters and the terminator
const int kMaxAreas = 256;
/// The longest directory path of an area, its final separator included,
/// that leaves room for "descript.ion" in a path of 79 characters: a
/// directory of 66 characters and its backslash.
const int kMostAreaDirectory = kPathSize - 1 - 12;

/// The options of one run, as the command line leaves them.  A fresh
/// RunSettings holds the defaults.
struct RunSettings {
  char areaFilePath[kPathSize] = "";    // AREA.DAT, as typed after /f
  char counterClose = ']';              // closing bracket of a download counter
  char excludedDrives[kDriveListSize] = "";  // upper-case letters from /x
  bool useAreaFile = false;             // areas come from AREA.DAT
  bool stripCounters = false;           // /s drops the download counter
  bool stripDesignators = true;         // a designator such as /t is dropped
  bool skipExistenceCheck = false;      // /n describes files unchecked
  bool mergeContinuations = false;      // /m joins indented lines to an entry
  bool utf8Output = false;              // /u writes UTF-8 for file managers
  int16_t codePage = 437;               // the list's code page, after /u
  bool keepOldEntries = false;          // /k keeps what the list leaves out
  bool dropColumns = false;             // /d drops size and date columns
  bool archiveDescriptions = false;     // /a: FILE_ID.DIZ where the list says nothing
  char unpackersPath[kPathSize] = "";   // COMPRESS.CFG, as typed after /z
  bool useUnpackers = false;            // /z: archives through the sysop's unpackers
  /// With /z, the archivers read from COMPRESS.CFG before any area.
  const ArchiverTable* unpackers = nullptr;
  bool verbose = false;                 // /v says what became of each area
  bool recurse = false;                 // /r: every directory below that holds a list
};

struct AreaEntry {
  char directoryPath[kPathSize];  // ends in a backslash
  char listPath[kPathSize];       // full path of the area's FILES.BBS
};

/// The file areas of one run, from entry 0 on, reached through storeArea()
/// and loadArea().  On MS-DOS the 40 KiB of entries lie in the far room
/// (platform/far_memory.h), outside the one data segment; elsewhere they
/// are a plain array.
struct AreaTable {
#if defined(BLURBIT_MSDOS)
  FarBlock room;
#else
  AreaEntry areas[kMaxAreas];
#endif
};

/// Makes `table` ready for storeArea().  False when there is no room for
/// it (MS-DOS with less than 40 KiB free).
inline bool openAreaTable(AreaTable* table) {
#if defined(BLURBIT_MSDOS)
  return table->room.size != 0 || farTakeForRun(sizeof(AreaEntry) * kMaxAreas, &table->room);
#else
  (void)table;
  return true;
#endif
}

/// Entry `index` (below kMaxAreas) becomes `area`.
inline void storeArea(AreaTable* table, int index, const AreaEntry& area) {
#if defined(BLURBIT_MSDOS)
  farPut(table->room, sizeof(AreaEntry) * index, &area, sizeof area);
#else
  table->areas[index] = area;
#endif
}

/// A copy of entry `index` (below kMaxAreas) into `area`.
inline void loadArea(const AreaTable& table, int index, AreaEntry* area) {
#if defined(BLURBIT_MSDOS)
  farGet(table.room, sizeof(AreaEntry) * index, area, sizeof *area);
#else
  *area = table.areas[index];
#endif
}

#endif  // BLURBIT_RUN_TYPES_H_
