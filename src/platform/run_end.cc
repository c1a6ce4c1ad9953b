#include "run_end.h"

#include "host.h"
#include "text_stream.h"

void endRun(int status) {
  closeAllText();
  currentHost()->exitProcess(status);
}
