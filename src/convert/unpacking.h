// An archive's description through the sysop's own unpacker, the archiver
// that COMPRESS.CFG gives for it (compress_config.h): the words of its
// Extract command, the names asked for, and the runs, one for each name
// until one gives the member.  What only a host can do (find the program,
// the temporary folder, the run itself) is platform.h's.
#ifndef BLURBIT_CONVERT_UNPACKING_H_
#define BLURBIT_CONVERT_UNPACKING_H_

#include "convert/compress_config.h"
#include "platform/platform.h"

/// How long one run may take on hosts that can stop it.
const int kUnpackerSeconds = 60;
/// The most of a member that is read: what the description is made from.
const int kMemberBytesMost = 8192;

/// The words of one run, pointing into `text`.
struct UnpackerWords {
  UnpackerCommand command;
  char text[kExtractSize + 16];
};

/// `extract` split into words at blanks and tabs, each whole word "%f"
/// replaced by `member`; where there is none, `member` goes in as the word
/// right after the first "%a" (Maximus NG's "lha x %a -o" asks for
/// "lha x <archive> FILE_ID.DIZ -o").  "%a" stays for the host to replace.
/// False where the command has no word "%a", or too many words.
bool unpackerWords(const char* extract, const char* member, UnpackerWords* words);

/// The names asked for, in order: FILE_ID.DIZ, then DESC.SDI, each also as
/// File_id.diz and file_id.diz (Desc.sdi, desc.sdi) where the unpackers
/// find a member only as spelt (`matchCase`).  nullptr past the last.
const char* memberNameTried(int index, bool matchCase);

/// Looks for each archiver's program once, before any area, and keeps in
/// the table what was found.  A program that can't be found or may not be
/// run is said once, naming it.  False where one may be changed by another
/// user than root's run (that is said too): the run then ends before any
/// area.
bool checkUnpackers(const ArchiverTable& table, const char* configPath);

/// What came of an archive given to its archiver's unpacker.
enum UnpackOutcome {
  kUnpackedMember,    // `length` bytes of `member` are in the buffer
  kUnpackNoMember,    // every run ended well and none gave a member
  kUnpackGaveStatus,  // none gave a member, and a run ended with `status`
  kUnpackRanTooLong,  // a run was stopped after kUnpackerSeconds
  kUnpackNotRun,      // the program can't be run (checkUnpackers), or it could not be started
  kUnpackNoFolder,    // no temporary folder could be made for it
  kUnpackCommandTooLong,  // the command does not fit the system's command line
  kUnpackRoomLost,    // (MS-DOS) the program's memory could not be taken back: no more runs
};
struct UnpackResult {
  UnpackOutcome outcome;
  int status;          // kUnpackGaveStatus: the last such status
  int length;          // kUnpackedMember
  const char* member;  // kUnpackedMember: the name asked for that gave it
};

/// Runs `archiver`'s unpacker on the archive at `archive` (a DOS path) for
/// each name in turn, until one gives the member, whose first `size` bytes
/// (kMemberBytesMost) go into `buffer`.  A run that ran too long, or that
/// could not be started, ends the tries.
UnpackResult unpackDescription(const Archiver& archiver, const char* archive, char* buffer,
                               int size, int seconds = kUnpackerSeconds);

#endif  // BLURBIT_CONVERT_UNPACKING_H_
