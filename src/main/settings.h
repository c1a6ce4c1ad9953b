// The state of one run: its settings and the table of file areas.
#ifndef BLURBIT_MAIN_SETTINGS_H_
#define BLURBIT_MAIN_SETTINGS_H_

#include <stdint.h>

const int kPathSize = 80;       // 79 characters and the terminator
const int kDriveListSize = 8;   // 7 letters and the terminator
const int kMaxAreas = 256;

struct RunSettings {
  char areaFilePath[kPathSize];       // AREA.DAT, as typed after /f
  char counterClose;                  // closing bracket of a download counter
  char excludedDrives[kDriveListSize];  // upper-case letters from /x
  int16_t useAreaFile;                // 1: areas come from AREA.DAT
  int16_t stripCounters;              // 1: /s drops the download counter
  int16_t stripDesignators;           // 1: a designator such as /t is dropped
  int16_t skipExistenceCheck;         // 1: /n describes files unchecked
};

struct AreaEntry {
  char directoryPath[kPathSize];  // ends in a backslash
  char listPath[kPathSize];       // full path of the area's FILES.BBS
};

extern RunSettings g_settings;
extern AreaEntry g_areaTable[kMaxAreas];

/// Puts the settings and the table back to their values at program start.
void resetRunState();

#endif  // BLURBIT_MAIN_SETTINGS_H_
