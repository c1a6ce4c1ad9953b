// File areas from a Maximus 2.0x AREA.DAT.
#ifndef BLURBIT_AREAS_AREA_FILE_H_
#define BLURBIT_AREAS_AREA_FILE_H_

#include <stdint.h>

#include "run_types.h"

/// Reads settings.areaFilePath, stores each file area found in `table` from
/// entry 0 on (passing over the drives in settings.excludedDrives), lists
/// it, and returns the count.  0, silently, when the file can't be opened.
int16_t readAreaFile(const RunSettings& settings, AreaTable* table);

#endif  // BLURBIT_AREAS_AREA_FILE_H_
