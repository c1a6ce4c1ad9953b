// How a Unix file system looks to a DOS program: the view that Wine gives.
//
// Drives come from the dosdevices folder of the Wine prefix ($WINEPREFIX,
// else $HOME/.wine); without one, Z: is "/" and the only drive.  Names match
// regardless of the case of a to z: the exact spelling first, else the first
// entry in byte order that matches.  Each directory is read once and kept as
// an index, so that a list of 100,000 names costs no scan per line.
//
// Only the C library is used here, so that the program needs no C++
// runtime; host paths are bounded by kHostPathSize.
#ifndef BLURBIT_PLATFORM_DOS_VIEW_POSIX_H_
#define BLURBIT_PLATFORM_DOS_VIEW_POSIX_H_

/// Room for a host path and its terminator; a longer one is not mapped.
const int kHostPathSize = 4096;
/// Room for one name in a directory and its terminator.
const int kHostNameSize = 256;

struct ResolvedPath {
  char directory[kHostPathSize] = "";  // host path of the directory holding the leaf
  char leaf[kHostNameSize] = "";       // the entry's name on disk, or as spelt if absent
  char path[kHostPathSize] = "";       // the two joined (the directory alone if no leaf)
  bool found = false;  // something of that name exists
  bool valid = false;  // the path could be mapped at all (drive known...)

  const char* full() const { return path; }
};

/// Maps a DOS path to the host.  "X:..." lies under drive X's root, a path
/// that starts with "/" is a host path, one that starts with "\" lies under
/// the root of the current drive, and any other path is relative to the
/// working directory.  "\" and "/" both separate names.  An empty path names
/// nothing.
ResolvedPath resolveDosPath(const char* dosPath);
/// resolveDosPath(dosPath).found, without building the host path: the
/// existence test runs once for every line of a list.
bool dosPathExists(const char* dosPath);

/// dosPathExists(dosPath), and the name on disk that its last name matched
/// (as spelt in the path where it ends in a separator) in `leaf`, which
/// has room for kHostNameSize.
bool dosPathSpelling(const char* dosPath, char* leaf);

/// An entry whose name matches the last name of `dosPath` regardless of
/// case but is spelt otherwise than the path spells it (DESCRIPT.ION for
/// descript.ion, on a disk that tells them apart): the first such in byte
/// order into `leaf` (room for kHostNameSize).  False when the directory
/// holds none.
bool dosOtherSpelling(const char* dosPath, char* leaf);

/// "X:\dir\sub" for the working directory, from the deepest drive root that
/// holds it (matched by device and inode; on a tie the lowest letter).
/// 0 on success; non-zero when no drive holds it or it needs `size` or more.
int dosCurrentDirectory(char* buffer, int size);

/// Keeps the directory indexes true to what this program changes.
void noteEntryAdded(const char* directory, const char* name);
void noteEntryRemoved(const char* directory, const char* name);

/// Reads the names of the directory open as `fd`, whose host path is
/// `directory`, as the index of that path, in place of any read before:
/// a walk that holds a directory open finds in it what the directory it
/// holds has, wherever its path leads by now.  False when it can't be
/// read, or its listing is open already (the directory is walked twice).
bool dosReadHeldDirectory(int fd, const char* directory);

/// Forgets the index of every directory but the drives' roots, which the
/// next area's paths start from: called after each area, so that memory
/// stays flat however many areas a run converts.
void forgetAreaIndexes();

/// Where a walk's listing of one directory's subdirectories stands.
struct DosListing {
  void* record;        // the directory's index, kept while the listing is open
  unsigned long next;  // the number of subdirectories given so far
};
/// Starts listing the subdirectories of `dosDirectory`: their names in byte
/// order, real directories only (no symbolic link to one).  The index that
/// the listing reads is the one the existence tests in that directory use,
/// and it is kept, with those above it, until the listing closes.  False
/// when the directory can't be read.
bool dosOpenListing(const char* dosDirectory, DosListing* listing);
/// What dosNextListed answers.
const int kDosListedNone = 0;       // no more subdirectories
const int kDosListedName = 1;       // `name` holds the next one's name
const int kDosListedNoDosName = 2;  // its name holds a backslash: `name`
                                    // holds its host path instead (its
                                    // name alone where that does not fit)
/// The next subdirectory into `name` (room for `size`; a longer name is
/// passed over).
int dosNextListed(DosListing* listing, char* name, int size);
/// Ends the listing; listings close in the reverse order of their opening.
void dosCloseListing(DosListing* listing);

/// The names that an area's lists give, marked in the index of their
/// directory, so that the files a list did not name are found without
/// reading the directory again or keeping a set of the names.
/// dosStartListedNames begins an area: every mark before it is void.
void dosStartListedNames();
/// dosPathExists(dosPath) for a path whose last name is a file's, and
/// where it is there, marks that name in every spelling of its case as
/// one that a list named: dosNextFile passes over it from now on.  One
/// lookup for both: the existence test of a list's line is its mark.
bool dosMarkListed(const char* dosPath);

/// Where a listing of a directory's files stands.
struct DosFiles {
  const void* index;   // the directory's index
  unsigned long next;  // its next entry
  bool marked;         // its marks are this area's
};
/// Starts listing the entries of `dosDirectory` that are no directory, out
/// of the index that the existence tests there read (read now where none
/// is); its host path into `hostDirectory` (room for kHostPathSize).  False
/// when the directory can't be read.  The listing lasts while the index
/// does: within one area.
bool dosOpenFiles(const char* dosDirectory, DosFiles* files, char* hostDirectory);
/// The next entry that is neither removed, a real directory, nor marked by
/// dosMarkListed: its name, and the d_type that readdir gave it (DT_UNKNOWN
/// for a name this program added).  False at the end.
bool dosNextFile(DosFiles* files, const char** name, unsigned char* type);

/// Forgets the drive table, the working directory and every index, so that
/// the next call reads them afresh (tests change them between runs).
void forgetDosView();

/// Joins a host directory and a name with one slash into `out` (room for
/// kHostPathSize; it may be `directory` itself).  False, `out` unchanged,
/// when the result would not fit.
bool joinHostPath(char* out, const char* directory, const char* name);

#endif  // BLURBIT_PLATFORM_DOS_VIEW_POSIX_H_
