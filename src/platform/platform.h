// What the program asks of the machine, as plain functions over DOS paths:
// the current directory and file services, raw binary files (how AREA.DAT is
// read), buffered text streams with MS-DOS line ends, and the run's end.
// They reach the machine only through one Host (host.h).
#ifndef BLURBIT_PLATFORM_PLATFORM_H_
#define BLURBIT_PLATFORM_PLATFORM_H_

#include <stdint.h>

/// Room for the longest DOS path the program handles (79 characters) and
/// its terminator.
const int kPathSize = 80;

// ---- Files and directories ------------------------------------------------

/// Fills `buffer` (room for kPathSize) with the current drive and directory:
/// "C:\BBS\FILES", or "C:\" at the root.  0 on success; otherwise non-zero
/// and the buffer is unchanged.
int currentDirectory(char* buffer);
/// True for an existing file or directory, whatever its attributes.
bool pathExists(const char* path);
/// pathExists(path), and the last name of `path` as the disk spells it
/// (names match regardless of case), into `spelling` (room for kPathSize).
bool findName(const char* path, char* spelling);
/// Where a disk tells names apart by case: another file beside the one
/// `path` names, whose name matches its last name regardless of case
/// (DESCRIPT.ION beside descript.ion, which a run stopped between putting
/// its new file in place and removing the old spelling leaves).  Its path,
/// `path` with the other spelling as its last name, into `other` (room for
/// kPathSize).  False where there is none.
bool otherSpelling(const char* path, char* other);
/// How names on this host's disks are written into a UTF-8 DESCRIPT.ION,
/// so that a file manager finds the file by them:
const int kNamesInCodePage = 0;  // code-page bytes, converted (MS-DOS)
const int kNamesAsBytes = 1;     // bytes, written as the disk has them (Linux)
const int kNamesWide = 2;        // wide characters, written in UTF-8 (Windows)
int nameForm();
/// findName(), the name in the form that a UTF-8 DESCRIPT.ION gives it:
/// with kNamesWide, the UTF-8 of the wide-character name; else as
/// findName() gives it.
bool findUtf8Name(const char* path, char* spelling);
/// Attributes become hidden alone.  0 on success, else non-zero.
int setHidden(const char* path);
/// Size in bytes, hidden files found too.  0 on success, else non-zero.
int fileSize(const char* path, long long* size);
/// Removes the file.  0 on success, else non-zero.
int deleteFile(const char* path);
/// True for an existing file marked read-only.
bool isReadOnly(const char* path);
/// True for an existing directory, a drive's root included; false for a
/// file, a device or nothing.
bool isDirectory(const char* path);

/// What tells one directory from another: two paths that name the same
/// directory, however spelt (a link, another case, another drive letter on
/// the same disk), give the same identity.
struct DirectoryIdentity {
  uint32_t words[4];
};
inline bool sameIdentity(const DirectoryIdentity& a, const DirectoryIdentity& b) {
  return a.words[0] == b.words[0] && a.words[1] == b.words[1] && a.words[2] == b.words[2] &&
         a.words[3] == b.words[3];
}
/// The identity of the directory at `path`.  False when there is no such
/// directory, or the host can't tell.
bool directoryIdentity(const char* path, DirectoryIdentity* identity);
/// True when the directories `a` and `b`, whose identities differ, are one
/// folder all the same (Host::sameFolderByProbe).
bool sameFolderByProbe(const char* a, const char* b);

/// Says that the run is done with the files of one area.
void areaFinished();

// ---- The subdirectories of a directory, for a walk down a tree -------------

/// A directory that a walk holds while it works in it, as a small value
/// that the host gives out.  While it is held, what the run does directly
/// in it (reading the list and the old DESCRIPT.ION, writing, placing,
/// hiding or removing the new one, listing its subdirectories) stays in
/// the directory that was entered, whatever is renamed or swapped for a
/// link meanwhile.
const int kNotHeld = -1;
/// Enters and holds the directory `path` (ending in a backslash).  With
/// `parent` kNotHeld it is the top of a walk, reached by its path; else it
/// is the subdirectory `name` that the listing of the held directory
/// `parent` gave, entered from there and never through a link that took
/// its place since.  kNotHeld when it can't be entered.  releaseDirectory
/// lets go of a directory that holdDirectory gave, the deepest first.
#if defined(BLURBIT_MSDOS)
// MS-DOS has no link to swap a folder for, and no handle of a directory:
// nothing is held, and the walk's paths reach the directories as they are.
inline int holdDirectory(int, const char*, const char*) {
  return 0;
}
inline void releaseDirectory(int) {}
#else
int holdDirectory(int parent, const char* name, const char* path);
void releaseDirectory(int held);
#endif

/// Where the listing of one directory stands.  The caller keeps one for each
/// level of its walk; the host keeps in it what it needs to go on (on MS-DOS
/// the directory search's own record), so that a walk needs no memory but
/// these.
struct DirectoryListing {
  alignas(8) unsigned char state[16];
};
/// Room for one name that a listing gives, and its terminator; elsewhere
/// than on MS-DOS, for a host path too (kListedNoDosName).
#if defined(BLURBIT_MSDOS)
const int kListedNameSize = 256;
#else
const int kListedNameSize = 4096;
#endif
/// What openListing and nextListed answer.
const int kListingOpen = 0;        // the directory could be read
const int kListingUnreadable = 1;  // it could not: nothing to list
const int kListedDirectory = 2;    // `name` holds the next subdirectory
const int kListingDone = 3;        // no more subdirectories
const int kListedNoDosName = 4;    // a subdirectory that no DOS path can
                                   // name (a backslash in its name, on
                                   // Linux): `name` holds its host path
/// Starts listing the subdirectories of `directory` (ending in a
/// backslash): only real directories, never a symbolic link or another
/// reparse point, never "." or "..".  The host reads the directory once
/// for the listing and for the existence tests in it until closeListing.
int openListing(const char* directory, DirectoryListing* listing);
/// The next subdirectory of `directory`, the one the listing was opened
/// on, into `name` (room for kListedNameSize).  A name that does not fit is
/// passed over.
int nextListed(const char* directory, DirectoryListing* listing, char* name);
/// Ends a listing that openListing opened.
void closeListing(DirectoryListing* listing);

// ---- Binary files: raw bytes, with positioning ------------------------------

/// Opens a file read-only, untranslated, denying other programs nothing.
/// A handle, or -1.
int openShared(const char* path);
/// Count read: n, fewer near the end, 0 at the end, -1 on error.
long readBytes(int handle, void* buffer, long n);
/// Positions at `offset` bytes from the start.  0 on success.
int seekTo(int handle, unsigned long long offset);
/// 1 at or past the end, 0 if not (always 0 for a device), -1 on error.
int handleAtEnd(int handle);
/// True for a regular file; false for a device, a pipe or a directory.
bool handleIsFile(int handle);
void closeHandle(int handle);

// ---- Text streams -----------------------------------------------------------
//
// Reading drops every carriage return and treats the first Ctrl-Z as the end
// of the data.  Writing turns each line feed into CR LF and adds nothing at
// the close.  Standard output is such a stream too, but with the host's own
// line end: LF alone where the system's tools expect it.

struct TextStream;

/// Bytes that stay where they are: `length` of them from `data`, which may
/// hold zero bytes and has no terminator.
struct TextSpan {
  const char* data;
  int length;
};

/// The answer of pathExists() for `directory` (its text before a last
/// name) followed by `name`, where the host can tell without the path
/// made: 1 there, 0 not there, -1 ask pathExists().  Only MS-DOS's index of the directory read
/// last tells (a plain 8.3 name); elsewhere the path is made and asked.
#if defined(BLURBIT_MSDOS)
int knownInDirectory(const char* directory, TextSpan name);
#else
inline int knownInDirectory(const char*, TextSpan) {
  return -1;
}
#endif

/// "r": an existing regular file.  "w": a fresh file at `path`, built beside
/// the old one and put in its place by closeText() only if every write
/// succeeded, so that a failed run never loses the old file.  "w" fails on a
/// read-only file.  nullptr on failure.
TextStream* openText(const char* path, const char* mode);

/// The next line, carriage returns dropped, its line feed included if it
/// has one; a last line without one is given too.  A line of more than
/// `most` characters before its line end (most at most kLineSpanMost) is cut
/// to its first `most` and its line end; the rest of it is read and dropped.
/// The span points into the stream's read buffer, or, for a line that
/// crosses the buffer's end, into a copy of it; it lasts until the next
/// read.  False when no line was read: at the end of the data, or on error.
bool readLineSpan(TextStream* stream, int most, TextSpan* line);
const int kLineSpanMost = 255;
/// True once a read found no more data (not when the last character is
/// taken).  Stays false after a read error.
bool textAtEnd(TextStream* stream);
/// True once a read or a write failed; it lasts.
bool textFailed(TextStream* stream);

void writeText(TextStream* stream, const char* text);
/// Writes `text` followed by the spaces that make it `width` characters
/// wide; a longer text is written whole.
void writePadded(TextStream* stream, const char* text, int width);
/// Writes `first`, the character `between` and `second`: a line of two
/// parts handed over in one call.  Neither part may hold a line feed but
/// the one that may end `second` (the parts of a line that readLineSpan
/// gave).
void writeJoined(TextStream* stream, TextSpan first, char between, TextSpan second);
void writeChar(TextStream* stream, char c);
/// Writes `count` characters, terminators included if there are any.
void writeBytes(TextStream* stream, const char* data, int count);

/// Writes out the buffer.  0 when everything written so far has succeeded.
int flushText(TextStream* stream);

/// What closeText answers.  For "r" only kTextClosed or kTextNotWritten.
const int kTextClosed = 0;      // for "w": the new file is in place
const int kTextNotWritten = 1;  // it could not be written out whole
const int kTextNotPlaced = 2;   // written whole, but it could not take the
                                // old one's place, which stays
const int kTextOldChanged = 3;  // another program changed the old file
                                // meanwhile: nothing replaced, make it again
/// Flushes and closes.
int closeText(TextStream* stream);

#if !defined(BLURBIT_MSDOS)
/// For "w", while letTextWait(true): closeText may answer this instead.
/// The new file is written whole and waits, unflushed, with others; the
/// old one stays until settleWaitingText() flushes the batch together and
/// puts each new file in its place.
const int kTextWaiting = 4;
/// Lets closeText leave new files waiting (or no more, with false).
void letTextWait(bool allow);
/// True when the batch is as large as it may grow: settle it now.
bool waitingTextFull();
/// Flushes the waiting files and puts each in its place.
void settleWaitingText();
/// What closeText would have answered for waiting file `number` (0 for
/// the first to wait since startWaitingText()), once settled.
int settledText(int number);
/// Settles what still waits and numbers the next files from 0 again.
void startWaitingText();
#endif

/// What hideText answers.
const int kTextHidden = 0;
const int kTextHideFailed = 1;
const int kTextHideByPath = 2;  // hide it by its path once it is in place
/// For "w", before closeText: the new file takes the hidden attribute
/// before it takes the old one's place.
int hideText(TextStream* stream);
/// Closes without keeping anything: for "w" the new file is thrown away and
/// the old one stays as it was.
void abandonText(TextStream* stream);

/// The program's standard output.
TextStream* standardOutput();

/// Flushes standard output and closes every open stream.
void closeAllText();

// ---- The command line -------------------------------------------------------

/// The arguments of the run, the program's name not among them: `count` of
/// them, at `words`; or, where `words` is null, each copied into near memory
/// by `copy` when it is taken, to last until the next call (the MS-DOS build
/// leaves a long command line where the shell put it, in the environment).
struct CommandArguments {
  int count;
  const char* const* words;
  const char* (*copy)(int index);
};
inline const char* argumentAt(const CommandArguments& arguments, int index) {
  return arguments.words ? arguments.words[index] : arguments.copy(index);
}
/// The run's arguments, from what main was given (the program's name
/// first); on MS-DOS from the command line that the shell gave the program,
/// wherever it lies.
CommandArguments commandArguments(int argc, const char* const* argv);

// ---- Descriptions inside archives -------------------------------------------

/// Room for the reason an archive could not be read, and its terminator.
const int kArchiveWhySize = 64;
/// The most of a description member that is read; the rest never is.
const int kArchiveTextMost = 8192;
/// What readArchiveDescription answers.
const int kArchiveDescribed = 0;   // `text` holds the member's first bytes
const int kArchiveNoMember = 1;    // an archive with no FILE_ID.DIZ or DESC.SDI
const int kArchiveNotArchive = 2;  // no archive at all (not counted)
const int kArchiveUnreadable = 3;  // an archive that could not be read: `why`
const int kArchiveNoReader = 4;    // one that this host has no reader for, its
                                   // format or its member's method: `why`
/// Reads the description member of the archive at `path` (a DOS path, as
/// every path here): the first regular FILE_ID.DIZ by the member rule, else
/// DESC.SDI, at most kArchiveTextMost bytes of it.  `text` points into the
/// host's own buffer and lasts until the next call.  `why` (room for
/// kArchiveWhySize) says, for kArchiveUnreadable, why in a few words:
/// "no reader for ARJ", "its FILE_ID.DIZ is shrunk", "damaged",
/// "password-protected", "too large to search".
int readArchiveDescription(const char* path, TextSpan* text, char* why);

// ---- The files of a directory, for the archives that no list names ----------

/// What nextListedFile answers besides kListingDone.
const int kListedFile = 4;
/// Starts listing the files of `directory` (ending in a backslash): regular
/// files and links to them, under the names the disk gives them; never a
/// directory, a device or a pipe, and never the run's own temporary files.
/// kListingOpen, or kListingUnreadable.  One file listing is open at a
/// time.
int openFileListing(const char* directory, DirectoryListing* listing);
/// The next file's name into `name` (room for kListedNameSize), in no
/// particular order: kListedFile, or kListingDone.  A name that does not
/// fit is passed over.
int nextListedFile(DirectoryListing* listing, char* name);
/// Ends a listing that openFileListing opened.
void closeFileListing(DirectoryListing* listing);
/// Begins an area's names for markListedName: the marks of the area before
/// are forgotten.
void startListedNames();
/// What markListedName answers besides whether the file is there.
const int kNoListedMarks = -1;
/// Marks the file at `path` (the area's directory and a name of one part)
/// as one that a list named: the file listing passes over it from now on,
/// under whatever case the disk gives its name.  1 when the file is there
/// (pathExists), and marked; 0 when it is not; kNoListedMarks where the
/// host keeps no such marks: the caller then keeps the names itself.
int markListedName(const char* path);
/// 1 when the file at `path` was last changed after the file at `other`, 0
/// when not, -1 when the host can't tell (either is missing).
int changedAfter(const char* path, const char* other);

// ---- The sysop's unpackers (COMPRESS.CFG) ----------------------------------
//
// An archive's description can come out of it through an unpacker that
// COMPRESS.CFG names, run with no shell, in a new empty temporary folder of
// the run's own (never in the area's), with nothing to read and nowhere to
// write but that folder.

/// For a file whose contents name programs to run: true where the run may
/// take them from the file open on `stream` (opened from `path`).  Where
/// the run is root's on Linux, the file and every folder above it must be
/// root's and writable by no one else; elsewhere any file may.
bool textIsTrusted(TextStream* stream, const char* path);

/// What findUnpacker answers of the program that an Extract command names.
const int kUnpackerFound = 0;      // it may be run
const int kUnpackerMissing = 1;    // not on PATH (never looked for in the current directory)
const int kUnpackerRefused = 2;    // a batch file (.BAT, .CMD), or a path from the current directory
const int kUnpackerUntrusted = 3;  // root's run: another user may change it or a folder above it
/// Looks for `program` (a name, found on PATH alone, or a full path) once;
/// later runs of it start what was found then.
int findUnpacker(const char* program);
/// True where the unpackers of this system find a member only as spelt
/// (Linux: Info-ZIP's unzip and arj find no file_id.diz by FILE_ID.DIZ), so
/// that each common spelling is asked for.
bool unpackersMatchCase();

/// The words of one run: the program first.  Each word that is exactly
/// "%a" becomes the archive's full path; nothing else is changed.
const int kUnpackerWordsMost = 32;
struct UnpackerCommand {
  const char* words[kUnpackerWordsMost];
  int count;
};

/// What one run of an unpacker came to.
const int kUnpackTaken = 0;       // the member's first `length` bytes are in the buffer
const int kUnpackNothing = 1;     // it ended (with `status`) and left no such regular file
const int kUnpackTimedOut = 2;    // it ran past its time and was killed
const int kUnpackNotStarted = 3;  // it could not be started
const int kUnpackTooLong = 4;     // its command does not fit the system's command line
const int kUnpackMemoryKept = 5;  // (MS-DOS) the memory lent to it could not be taken back
struct UnpackerRun {
  int answer;
  int status;  // its exit status (kUnpackTaken, kUnpackNothing), or 128 + the signal that ended it
  int length;
};

/// Makes the new, empty temporary folder in which the unpackers of the
/// archive at `archive` (a DOS path) run.  Where the run is root's, they
/// run as the archive's owner (nobody for root's own), in a folder of that
/// user's.  0 on success.
int openUnpackFolder(const char* archive);
/// Runs `command` in that folder, with no input, its output thrown away,
/// for `seconds` at most, then looks there (and one folder down) for
/// `member` regardless of case: a regular file, never a link, whose first
/// `size` bytes at most go into `buffer`.  The folder is empty again after.
UnpackerRun runUnpacker(const UnpackerCommand& command, const char* member, int seconds,
                        char* buffer, int size);
/// Empties the folder, following no link in it, and removes it.
void closeUnpackFolder();

// ---- The run's end ----------------------------------------------------------

/// Writes out pending output, closes open streams and ends the process with
/// `status`: 0 when everything was done, 1 after the help text, 2 when
/// something asked for could not be done.
void endRun(int status);

#endif  // BLURBIT_PLATFORM_PLATFORM_H_
