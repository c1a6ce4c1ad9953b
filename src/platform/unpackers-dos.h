// The sysop's unpackers on MS-DOS: .COM and .EXE programs found on PATH
// alone, started by int 21h 4Bh with their standard handles on NUL, in a
// fresh folder under %TEMP% (else %TMP%, else the current drive's root),
// with the far room shrunk to what it holds while they run.  DOS can't
// stop a child: one that hangs hangs the run.
#ifndef BLURBIT_PLATFORM_UNPACKERS_DOS_H_
#define BLURBIT_PLATFORM_UNPACKERS_DOS_H_

#include "platform/platform.h"

/// findUnpacker (platform.h).
int findDosUnpacker(const char* program);
/// openUnpackFolder.
int openDosUnpackFolder(const char* archive);
/// runUnpacker in that folder.  A break (Ctrl-C, Ctrl-Break) while the
/// child ran ends the run with status 3, once the folder is gone.
UnpackerRun runDosUnpacker(const UnpackerCommand& command, const char* member, char* buffer,
                           int size);
/// closeUnpackFolder.
void closeDosUnpackFolder();
/// For the run's break handler: the folder emptied and removed, the
/// current drive and directory back as they were before the child.
void stopDosUnpacker();

#endif  // BLURBIT_PLATFORM_UNPACKERS_DOS_H_
