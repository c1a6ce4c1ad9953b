// The sysop's unpackers on Linux: found on PATH alone, run with no shell
// in a fresh temporary folder of the run's own, in a session of their own
// with nothing to read and nowhere to write, for a limited time.  Run by
// root, they run as the archive's owner (nobody for root's own archives),
// since they read strangers' uploads.  Paths here are host paths.
#ifndef BLURBIT_PLATFORM_UNPACKERS_POSIX_H_
#define BLURBIT_PLATFORM_UNPACKERS_POSIX_H_

#include "platform/platform.h"

/// True where the run may take programs to run from the file open on
/// `fd`, read from `path`: anything for a user's run; for root's, a file
/// of root's that no one else may write, in folders of the same kind.
bool unpackerFileTrusted(int fd, const char* path);
/// findUnpacker (platform.h): `program` as an Extract command names it.
int findPosixUnpacker(const char* program);
/// openUnpackFolder for the archive at the host path `archive`.
int openPosixUnpackFolder(const char* archive);
/// runUnpacker in that folder.
UnpackerRun runPosixUnpacker(const UnpackerCommand& command, const char* member, int seconds,
                             char* buffer, int size);
/// closeUnpackFolder.
void closePosixUnpackFolder();
/// From a signal handler, before the program ends: the unpacker running
/// is killed, its folder emptied and removed.  Async-signal-safe.
void stopUnpackerOnSignal();

#endif  // BLURBIT_PLATFORM_UNPACKERS_POSIX_H_
