// The sysop's unpackers of platform.h, answered by the host in use.
#include "platform/host.h"
#include "platform/platform.h"

// Every call looks up currentHost() afresh and passes arguments and answer through unchanged.
int findUnpacker(const char* program) {
  return currentHost()->findUnpacker(program);
}

bool unpackersMatchCase() {
  return currentHost()->unpackersMatchCase();
}

int openUnpackFolder(const char* archive) {
  return currentHost()->openUnpackFolder(archive);
}

// On Windows this answers kUnpackNotStarted unless findUnpacker has found the command's first word
// and openUnpackFolder has succeeded.
UnpackerRun runUnpacker(const UnpackerCommand& command, const char* member, int seconds,
                        char* buffer, int size) {
  return currentHost()->runUnpacker(command, member, seconds, buffer, size);
}

// On Windows, a repeated call finds no folder and does nothing.
void closeUnpackFolder() {
  currentHost()->closeUnpackFolder();
}
