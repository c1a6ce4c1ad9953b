// What the fuzz targets share: a failed property stops the run with a
// message, so that libFuzzer keeps the input that broke it.
#ifndef BLURBIT_FUZZ_FUZZ_CHECK_H_
#define BLURBIT_FUZZ_FUZZ_CHECK_H_

#include <stdio.h>
#include <stdlib.h>

#include <string>

inline void require(bool holds, const char* property) {
  if (!holds) {
    fprintf(stderr, "property broken: %s\n", property);
    abort();
  }
}

// Text as a DOS text stream writes it: each line feed becomes CR LF.
inline std::string dosText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

#endif  // BLURBIT_FUZZ_FUZZ_CHECK_H_
