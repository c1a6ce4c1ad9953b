#include "platform/host.h"
#include "platform/platform.h"

void endRun(int status) {
  closeAllText();
  // A report that could not be written (standard output on a full disk, a
  // closed pipe) was asked for and lost.
  if (textFailed(standardOutput()) && status < 2)
    status = 2;
  currentHost()->exitProcess(status);
}
