// The files of a directory that no list names (/a), in the byte order of
// their names as the disk spells them, taken a batch at a time: a fixed
// room holds one batch, and a directory of more files than that is read
// again for each further batch, so that every file still comes in order.
#ifndef BLURBIT_CONVERT_DIRECTORY_NAMES_H_
#define BLURBIT_CONVERT_DIRECTORY_NAMES_H_

#include "platform/platform.h"

/// The names one batch holds.  The MS-DOS build reads no archives yet, and
/// keeps only a token room.  Elsewhere a batch is some 160 KB: the memory
/// of a run stays near flat from 100 archives to 10,000, while the host
/// lists a directory out of memory, so that each further batch costs a
/// pass over names already read, not a reading of the disk.
#if defined(BLURBIT_MSDOS)
const int kNameBatch = 8;
#else
const int kNameBatch = 2048;
#endif

/// Which names a batch takes: true for a name (`length` bytes, below
/// kPathSize) that the caller wants.
typedef bool (*NameWanted)(const char* name, int length, void* context);

struct DirectoryNames {
  char names[kNameBatch][kPathSize];
  int32_t order[kNameBatch];  // the names by rank, once the batch is read
  int count;                  // in the batch
  char after[kPathSize];      // the last name of the batch before
  bool started;               // a batch was read before this one
  bool more;                  // names after this batch are left for the next
};

/// Makes `names` ready for the first batch.
void startDirectoryNames(DirectoryNames* names);

/// Reads the next batch from the files of `directory` (ending in a
/// backslash): the first kNameBatch names in byte order after the last
/// batch's that `wanted` takes.  False when the directory can't be read;
/// a batch of 0 names is the end.
bool nextNameBatch(const char* directory, NameWanted wanted, void* context,
                   DirectoryNames* names);

/// Name `rank` (below names.count) of the batch, in byte order.
inline const char* batchName(const DirectoryNames& names, int rank) {
  return names.names[names.order[rank]];
}

/// The order of two names: their bytes compared as unsigned numbers, a
/// shorter name before a longer one it begins.
int compareNames(const char* a, const char* b);

#endif  // BLURBIT_CONVERT_DIRECTORY_NAMES_H_
