#include "main/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  endRun(runBlurbit(argc, argv));
  return 0;
}
