// The existence test of the MS-DOS host, from one reading of a directory.
//
// A find-first (int 21h 4Eh) scans the directory from its start, so one per
// list line costs time that grows with the square of the directory's size.
// Instead, the first time that two tests in a row ask about one directory,
// its names are read once (4Eh, then 4Fh until the end, hidden, system and
// directories included) into the far room, and the tests look them up there.
// A name that a find-first might judge otherwise than a plain comparison
// (wildcards, a part longer than 8.3, a character that DOS's country table
// upper-cases, one of DOS's devices) is left to a find-first, and so is a
// name not found when the directory held more names than the room.
#ifndef BLURBIT_PLATFORM_DIRECTORY_INDEX_DOS_H_
#define BLURBIT_PLATFORM_DIRECTORY_INDEX_DOS_H_

/// What the index knows of `path`.
enum IndexAnswer {
  kIndexUnknown,  // ask DOS
  kIndexAbsent,   // no file or directory of that name
  kIndexPresent,  // there: its name as the directory spells it is given
};

/// Looks `path` up; for kIndexPresent its last name as the directory
/// spells it goes to `spelling` (room for `size`) when that is not null
/// and the name fits.
IndexAnswer lookUpIndexed(const char* path, char* spelling, int size);

/// knownInDirectory() (platform.h) is answered here, for a plain short name
/// in the directory read last.  A name not there may still be that of a
/// first DESCRIPT.ION being written, which pathExists() finds: the host
/// says so, given the name upper-cased.
bool writingFirstNamed(const char* name);

/// The directory may have changed (the host created, renamed or deleted a
/// file, or an area is done): its names are read again when next needed.
void forgetDirectoryIndex();

#endif  // BLURBIT_PLATFORM_DIRECTORY_INDEX_DOS_H_
