// What the fuzz targets share: a failed property stops the run with a
// message, so that libFuzzer keeps the input that broke it.
#ifndef BLURBIT_FUZZ_FUZZ_CHECK_H_
#define BLURBIT_FUZZ_FUZZ_CHECK_H_

#include <stdio.h>
#include <stdlib.h>

inline void require(bool holds, const char* property) {
  if (!holds) {
    fprintf(stderr, "property broken: %s\n", property);
    abort();
  }
}


#endif  // BLURBIT_FUZZ_FUZZ_CHECK_H_
