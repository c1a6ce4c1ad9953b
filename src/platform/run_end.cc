#include "platform/host.h"
#include "platform/platform.h"

void endRun(int status) {
  closeAllText();
  currentHost()->exitProcess(status);
}
