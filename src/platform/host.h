// The services of the machine the program runs on, seen as MS-DOS sees them.
//
// Everything above src/platform speaks DOS paths ("C:\BBS\FILES\files.bbs")
// and calls the plain functions of platform.h.  Those in turn reach the
// machine only through one Host.
// host-posix.cc gives the real Linux host; tests install a Host of their own
// (an in-memory one, or one that fails on purpose) with useHost().
#ifndef BLURBIT_PLATFORM_HOST_H_
#define BLURBIT_PLATFORM_HOST_H_

#include "platform/platform.h"

/// The last name of `path` as it is spelt there, into `spelling` (room for
/// `size`).  False, and nothing copied, when it does not fit.
bool copyLastName(const char* path, char* spelling, int size);

/// An identity made from the text of a directory's full path, regardless of
/// case and of "/" against "\\", without a final separator (but at a root):
/// for hosts that know a directory only by its path.  False for an empty
/// path.
bool identityOfText(const char* path, DirectoryIdentity* identity);

/// What finishReplacement answers.
const int kReplaceDone = 0;
/// The new contents could not be written out whole or made durable.
const int kReplaceNotWritten = 1;
/// The new file was written whole but could not take the old one's place
/// (the old file open elsewhere without delete sharing, a full root
/// directory on MS-DOS).
const int kReplaceNotPlaced = 2;
/// Nothing was replaced: another program changed the old file while the new
/// one was made (it may hold what that program wrote, which the new one
/// never saw), so the caller makes the new one again from the list.
const int kReplaceOldChanged = 3;
#if !defined(BLURBIT_MSDOS)
/// Written whole and waiting, unflushed, with the other replacements of a
/// batch (letReplacementsWait): the old file stays until
/// settleReplacements() flushes them together and puts each in place.
const int kReplaceWaiting = 4;
#endif

/// What hideReplacement answers.
const int kHidden = 0;
const int kHideFailed = 1;
const int kHideByPath = 2;

struct Host {

  /// The current drive and directory, "X:\dir\sub" (no final backslash but
  /// at the root, "X:\").  0 on success; non-zero, buffer untouched, when the
  /// directory lies on no drive or its text needs `size` characters or more.
  virtual int currentDirectory(char* buffer, int size) = 0;

  /// True for an existing file or directory, whatever its attributes.
  virtual bool pathExists(const char* path) = 0;
  /// pathExists(path), and the last name of `path` as it is spelt on disk
  /// into `spelling` (room for `size`).  A host that can't tell gives the
  /// name as spelt in `path`.
  virtual bool findName(const char* path, char* spelling, int size) {
    return pathExists(path) && copyLastName(path, spelling, size);
  }
  /// Another file beside the one `path` names, whose name matches its last
  /// name regardless of case (DESCRIPT.ION beside descript.ion): its name
  /// as the disk spells it into `spelling` (room for `size`).  Only a disk
  /// that tells names apart by case holds such a pair; a host whose disks
  /// never do answers false.
  virtual bool otherSpelling(const char* path, char* spelling, int size) {
    (void)path;
    (void)spelling;
    (void)size;
    return false;
  }
  /// How the names that findName gives read in a UTF-8 DESCRIPT.ION
  /// (kNamesInCodePage, kNamesAsBytes, kNamesWide in platform.h).
  virtual int nameForm() { return kNamesInCodePage; }
  /// findName, the name given as UTF-8 where the host knows it so (the
  /// wide-character name on Windows); elsewhere as findName gives it.
  virtual bool findUtf8Name(const char* path, char* spelling, int size) {
    return findName(path, spelling, size);
  }
  /// True for an existing directory, a drive's root included; false for a
  /// file or a device.  A host that can't tell answers pathExists(path).
  virtual bool isDirectory(const char* path) { return pathExists(path); }
  /// The identity of the directory at `path` (platform.h).  False when it
  /// is no directory.  A host that knows no better gives the path's own
  /// text as identity (identityOfText).
  virtual bool directoryIdentity(const char* path, DirectoryIdentity* identity) {
    return isDirectory(path) && identityOfText(path, identity);
  }
  /// True when the directories `a` and `b`, of other identities, are one
  /// folder all the same, as a file made through `a` and found through
  /// `b` shows (two DOSBox drives mounted on one folder).  A host whose
  /// identities tell answers false.
  virtual bool sameFolderByProbe(const char* a, const char* b) {
    (void)a;
    (void)b;
    return false;
  }
  /// Makes hidden the only attribute of the file.  0 on success.
  virtual int setHidden(const char* path) = 0;
  /// Size in bytes of a file, hidden ones included.  0 on success.
  virtual int fileSize(const char* path, long long* size) = 0;
  /// Removes a file.  0 on success.
  virtual int deleteFile(const char* path) = 0;
  /// True for an existing file marked read-only: one that openReplacement
  /// refuses for that reason.
  virtual bool isReadOnly(const char* path) = 0;

  /// Opens an existing file for reading, untranslated, denying other
  /// programs nothing.  A handle, or -1.
  virtual int openForReading(const char* path) = 0;
  /// Starts the replacement of the file at `path`: a handle to write the new
  /// contents to, while the old file stays as it is until
  /// finishReplacement(handle, true) puts the new one in its place.  Fails
  /// (-1) on a read-only file, on a directory, and where nothing can be
  /// created.
  virtual int openReplacement(const char* path) = 0;
  /// Closes a handle from openReplacement.  With `keep` the new contents
  /// replace the old file; without it they are thrown away and the old file
  /// stays.  kReplaceDone on success; on failure nothing has been replaced,
  /// and the answer says which step failed (kReplaceNotWritten,
  /// kReplaceNotPlaced) or that the old file changed meanwhile
  /// (kReplaceOldChanged).
  virtual int finishReplacement(int handle, bool keep) = 0;
  /// Gives the new contents written through `handle` the hidden attribute
  /// before finishReplacement puts them in place, so that no other file can
  /// be given it by a name swapped in meanwhile: kHidden, kHideFailed, or
  /// kHideByPath from a host that hides a file only by its path, once it is
  /// in place (setHidden).
  virtual int hideReplacement(int /*handle*/) { return kHideByPath; }

#if !defined(BLURBIT_MSDOS)
  /// A batch of replacements, flushed together: where the host can flush
  /// many files at once for about the cost of one, finishReplacement(h,
  /// true) may answer kReplaceWaiting while `allow` is set.  The files
  /// waiting since the last startReplacementBatch() are numbered 0, 1, 2...
  /// in the order they began to wait.  A host that flushes each file as it
  /// is finished never answers kReplaceWaiting.
  virtual void letReplacementsWait(bool allow) { (void)allow; }
  /// True when the batch holds as many files, or as many bytes, as it may:
  /// the caller settles it before finishing another.
  virtual bool replacementsBatchFull() { return false; }
  /// Flushes every waiting file and puts each in its old one's place, in
  /// the order they waited.  The host may do so itself earlier, before a
  /// call that must see a waiting file in place.
  virtual void settleReplacements() {}
  /// What finishReplacement would have answered for waiting file `number`,
  /// once settled (kReplaceDone, kReplaceNotWritten, kReplaceNotPlaced,
  /// kReplaceOldChanged).
  virtual int settledReplacement(int number) {
    (void)number;
    return kReplaceNotWritten;
  }
  /// Forgets the settled answers: numbering starts again from 0.
  virtual void startReplacementBatch() {}
#endif

  /// Count read: `count`, fewer near the end, 0 at the end, -1 on error.
  virtual long readHandle(int handle, void* buffer, long count) = 0;
  /// Count written, or -1.  A short count is a failure too.
  virtual long writeHandle(int handle, const void* buffer, long count) = 0;
  /// Moves to `offset` bytes from the start: 64 bits on every host, so that
  /// positions past 4 GiB are not taken modulo 2^32.  0 on success.
  virtual int seekHandle(int handle, unsigned long long offset) = 0;
  /// 1 at or past the end, 0 if not (always 0 for a device), -1 on error.
  virtual int handleAtEnd(int handle) = 0;
  /// True when the handle is on a regular file, not a device, pipe or
  /// directory.
  virtual bool handleIsFile(int handle) = 0;
  /// 0 on success.
  virtual int closeHandle(int handle) = 0;

  /// Writes raw bytes to standard output.  Count written, or -1.
  virtual long writeStandardOutput(const void* buffer, long count) = 0;
  /// True when standard output is a console, which shows each write at once.
  virtual bool standardOutputIsConsole() = 0;
  /// The line end this system's consoles, pipes and tools expect: true for
  /// CR LF (MS-DOS, Windows), false for LF alone (Linux).  Text files are
  /// CR LF on every host.
  virtual bool consoleLineEndIsCrLf() = 0;
  /// Ends the process with `status`.  Does not return, except in tests.
  virtual void exitProcess(int status) = 0;

  /// The subdirectories of a directory, for a walk down a tree: see
  /// openListing, nextListed and closeListing in platform.h, whose answers
  /// these give.  A host that can't list directories lists none.
  virtual int openListing(const char* directory, DirectoryListing* listing) {
    (void)directory;
    (void)listing;
    return kListingOpen;
  }
  virtual int nextListed(const char* directory, DirectoryListing* listing, char* name) {
    (void)directory;
    (void)listing;
    (void)name;
    return kListingDone;
  }
  virtual void closeListing(DirectoryListing* listing) { (void)listing; }

  /// The description member of the archive at `path`: see
  /// readArchiveDescription in platform.h, whose answers this gives.  A host
  /// that reads no archives finds none.
  virtual int readArchiveDescription(const char* path, TextSpan* text, char* why) {
    (void)path;
    (void)text;
    (void)why;
    return kArchiveNotArchive;
  }

  /// A directory held for a walk (holdDirectory in platform.h).  A host
  /// whose directories can't be swapped under it (MS-DOS) holds nothing
  /// and gives 0; the walk's paths then reach them as they are.
  virtual int holdDirectory(int parent, const char* name, const char* path) {
    (void)parent;
    (void)name;
    (void)path;
    return 0;
  }
  virtual void releaseDirectory(int held) { (void)held; }

  /// The regular files of a directory: openFileListing, nextListedFile and
  /// closeFileListing in platform.h.  A host that can't list lists none.
  virtual int openFileListing(const char* directory, DirectoryListing* listing) {
    (void)directory;
    (void)listing;
    return kListingOpen;
  }
  virtual int nextListedFile(DirectoryListing* listing, char* name) {
    (void)listing;
    (void)name;
    return kListingDone;
  }
  virtual void closeFileListing(DirectoryListing* listing) { (void)listing; }
  /// startListedNames and markListedName in platform.h; a host that keeps
  /// no marks leaves its callers to keep the names.
  virtual void startListedNames() {}
  virtual int markListedName(const char* path) {
    (void)path;
    return kNoListedMarks;
  }
  /// changedAfter in platform.h; a host that keeps no times can't tell.
  virtual int changedAfter(const char* path, const char* other) {
    (void)path;
    (void)other;
    return -1;
  }

  /// Called after each file area: what the host keeps to answer for that
  /// area's files (a directory's index) may go, so that a run of many
  /// areas needs no more memory than a run of one.  Nothing to do for a
  /// host that keeps nothing.
  virtual void areaFinished() {}

  /// The sysop's unpackers (platform.h: textIsTrusted, findUnpacker,
  /// openUnpackFolder, runUnpacker, closeUnpackFolder), whose answers these
  /// give.  `handle` is that of the open file.  A host that runs no
  /// programs finds none.
  virtual bool handleIsTrusted(int handle, const char* path) {
    (void)handle;
    (void)path;
    return true;
  }
  virtual int findUnpacker(const char* program) {
    (void)program;
    return kUnpackerMissing;
  }
  virtual bool unpackersMatchCase() { return false; }
  virtual int openUnpackFolder(const char* archive) {
    (void)archive;
    return 1;
  }
  virtual UnpackerRun runUnpacker(const UnpackerCommand& command, const char* member,
                                  int seconds, char* buffer, int size) {
    (void)command;
    (void)member;
    (void)seconds;
    (void)buffer;
    (void)size;
    return {kUnpackNotStarted, 0, 0};
  }
  virtual void closeUnpackFolder() {}

 protected:
  // No member is defined in a source file: the tests' hosts, built with
  // run-time type information, need this base's, which a file built
  // without it would not give.
  // Never deleted through this interface: no virtual destructor, so that
  // the program needs no C++ runtime's operator delete.
  ~Host() = default;
};

/// The host in use: the machine's own unless a test installed another.
Host* currentHost();
/// Installs `host` for every later call; nullptr puts the machine's own back.
void useHost(Host* host);
/// The machine's own host, defined in the file for this system.
Host* systemHost();

#endif  // BLURBIT_PLATFORM_HOST_H_
