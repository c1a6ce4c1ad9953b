// File areas from the FAREA.DAT that Maximus 3.0x compiles from
// FILEAREA.CTL, and that Maximus NG builds from its areas.toml.
//
// The file: a signature dword, then records, each a 64-byte header, its
// override records, and a heap of NUL-terminated strings that the header's
// words point into.  FAREA.IDX beside it gives each record's offset.  The
// size of an override record depends on the compiler that built Maximus
// (12 bytes with GCC, 8 with Watcom), so the records are found by the index
// when it agrees with the file, else by the distance back to the previous
// record that each header holds.
#ifndef BLURBIT_AREAS_FAREA_FILE_H_
#define BLURBIT_AREAS_FAREA_FILE_H_

#include "areas/area_file.h"
#include "run_types.h"

const int kNotFarea = 0;
const int kFareaLittleEndian = 1;
const int kFareaBigEndian = 2;

/// Which byte order the signature in the first four of `bytes` is in, or
/// kNotFarea.
int fareaByteOrder(const unsigned char* bytes);

/// Reads the FAREA.DAT open on `handle` (settings.areaFilePath) into
/// `table`, as readAreaFile does; `scratch` is working room of `room` bytes
/// (512 at least).  Leaves the handle open.
AreaFileResult readFareaFile(const RunSettings& settings, AreaTable* table, int handle,
                             bool bigEndian, unsigned char* scratch, long room);

#endif  // BLURBIT_AREAS_FAREA_FILE_H_
