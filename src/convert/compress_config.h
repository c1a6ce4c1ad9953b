// Maximus's COMPRESS.CFG, read as Maximus and Squish read it: the
// archivers that the sysop has, how their archives are told by their bytes
// (Ident) and how a file is extracted from one (Extract).  It is read once,
// before any area.  The entries that count on this system are kept in the
// far room, in the order of the file, and an archive is given to the last
// of them whose Ident it shows, as Maximus tries them (PAK before ARC,
// which share a first byte).
//
//   Archiver ZIP                  begins an entry, End Archiver ends it
//     Ident   0,504b0304          the bytes at that offset, in hex
//   UNIX Extract unzip -o %a %f   a line for one system alone
//   End Archiver                  ; and a comment to the end of the line
#ifndef BLURBIT_CONVERT_COMPRESS_CONFIG_H_
#define BLURBIT_CONVERT_COMPRESS_CONFIG_H_

#include <stdint.h>

#include "platform/far_memory.h"

/// The systems that a line may name first.  A line that names one counts
/// on that system alone; one that names none counts everywhere.
enum ArchiverSystem { kSystemDos, kSystemOs2, kSystemNt, kSystemUnix };
#if defined(BLURBIT_MSDOS)
const ArchiverSystem kThisSystem = kSystemDos;
#elif defined(_WIN32)
const ArchiverSystem kThisSystem = kSystemNt;  // Maximus's Windows build
#else
const ArchiverSystem kThisSystem = kSystemUnix;
#endif

const int kArchiverNameSize = 16;  // the name, cut to 15, and its terminator
const int kIdentMost = 16;         // bytes of an Ident
const int kExtractSize = 160;      // an Extract command and its terminator
const int kArchiversMost = 32;     // entries that count on one system

/// One entry of the file, with an Ident and an Extract for this system.
struct Archiver {
  char name[kArchiverNameSize];  // as its Archiver line gives it
  /// Where the Ident's bytes lie: from the start, or where negative from
  /// the end, -2 being the last byte, -3 the one before it.
  int32_t identOffset;
  uint8_t identLength;
  uint8_t ident[kIdentMost];
  uint8_t unpacker;  // what findUnpacker said of its program (kUnpackerFound...)
  char extract[kExtractSize];  // its Extract command, as the file gives it
};

/// The entries, in the order of the file.  A table with no room holds
/// none.
struct ArchiverTable {
  FarBlock room;
  int16_t count;
};

/// What readCompressConfig answers.
enum ConfigAnswer {
  kConfigRead,         // at least one entry counts on this system
  kConfigUnreadable,   // the file can't be opened or read to its end
  kConfigNoArchiver,   // no entry has an Ident and an Extract for it
  kConfigTooMany,      // more than kArchiversMost entries count on it
  kConfigTooLong,      // an Extract or an Ident longer than the room for it
  kConfigNoMemory,     // no room for the table
  kConfigUntrusted,    // run by root: another user may change the file
};

struct ConfigRead {
  ConfigAnswer answer;
  char archiver[kArchiverNameSize];  // kConfigTooLong: the entry's name
};

/// Reads the COMPRESS.CFG at `path` (a DOS path) into `table`, taking the
/// lines for `system` and those for every system.  A later line of a
/// keyword in an entry replaces an earlier one.  An entry without an Ident
/// or an Extract for the system is passed over, and so is every keyword
/// that no entry holds and every line of a keyword alone.  Where the run
/// is root's, the file must be one that only root may change.
ConfigRead readCompressConfig(const char* path, ArchiverTable* table,
                              ArchiverSystem system = kThisSystem);

/// Says on standard output why the file at `path` can't be used, for an
/// answer other than kConfigRead; the run then ends before any area.
void sayConfigProblem(const ConfigRead& read, const char* path, ArchiverSystem system = kThisSystem);

/// A copy of entry `index` (below table.count).
void loadArchiver(const ArchiverTable& table, int index, Archiver* archiver);
/// Entry `index` becomes `archiver`.
void storeArchiver(const ArchiverTable& table, int index, const Archiver& archiver);

/// The entry that takes the archive open on `handle`, `size` bytes long:
/// the last one whose Ident it shows.  -1 where none does.
int archiverFor(const ArchiverTable& table, int handle, unsigned long long size);

#endif  // BLURBIT_CONVERT_COMPRESS_CONFIG_H_
