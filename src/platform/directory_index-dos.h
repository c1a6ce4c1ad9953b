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

/// lookUpIndexed() of the path `directory` (the text before a last name)
/// followed by the `length` characters of `leaf`, without the path made;
/// `name` (room for 14, two-byte aligned) is left holding the name
/// upper-cased for kIndexAbsent.
IndexAnswer lookUpIndexedName(const char* directory, const char* leaf, int length, char* name);

/// The directory may have changed (the host created, renamed or deleted a
/// file, or an area is done): its names are read again when next needed.
void forgetDirectoryIndex();

#endif  // BLURBIT_PLATFORM_DIRECTORY_INDEX_DOS_H_
