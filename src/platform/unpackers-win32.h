// The sysop's unpackers on Windows: .COM and .EXE programs found on PATH
// alone, started by CreateProcess with each word quoted, with no console
// and nothing to read, in a fresh folder under %TEMP%, in a job that is
// killed after their time.  Paths here are Windows paths.
#ifndef BLURBIT_PLATFORM_UNPACKERS_WIN32_H_
#define BLURBIT_PLATFORM_UNPACKERS_WIN32_H_

#include "platform/platform.h"

/// findUnpacker (platform.h).
int findWin32Unpacker(const char* program);
/// openUnpackFolder for the archive at the Windows path `archive`.
int openWin32UnpackFolder(const char* archive);
/// runUnpacker in that folder.
UnpackerRun runWin32Unpacker(const UnpackerCommand& command, const char* member, int seconds,
                             char* buffer, int size);
/// closeUnpackFolder.
void closeWin32UnpackFolder();
/// From the console's control handler on Ctrl-C: the unpacker's job is
/// killed at once, so that the program's thread, which waits on it, goes
/// on to its stop; no unpacker runs after this, and runWin32Unpacker
/// answers kUnpackTimedOut, taking nothing from the folder.
void killWin32Unpacker();
/// From the console's control handler, before the process ends: the
/// unpacker's job is killed, its folder emptied and removed.
void stopWin32Unpacker();

#endif  // BLURBIT_PLATFORM_UNPACKERS_WIN32_H_
