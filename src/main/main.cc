#include "../platform/run_end.h"
#include "run.h"

int main(int argc, char** argv) {
  endRun(runBlurbit(argc, argv));
  return 0;
}
