// File areas from a Maximus 2.0x AREA.DAT.
#ifndef BLURBIT_AREAS_AREA_FILE_H_
#define BLURBIT_AREAS_AREA_FILE_H_

#include <stdint.h>

/// Reads g_settings.areaFilePath, stores each file area found in the area
/// table from entry 0 on, lists it, and returns the count.  0, silently, when
/// the file can't be opened.
int16_t readAreaFile();

#endif  // BLURBIT_AREAS_AREA_FILE_H_
