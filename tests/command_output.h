// What a shell command writes to its standard output, for the tests that
// hold the program's results against those of Debian's own tools.
#ifndef BLURBIT_TESTS_COMMAND_OUTPUT_H_
#define BLURBIT_TESTS_COMMAND_OUTPUT_H_

#include <stdio.h>

#include <string>

inline std::string outputOf(const std::string& command) {
  std::string bytes;
  FILE* in = popen(command.c_str(), "r");
  if (!in)
    return bytes;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
    bytes.append(buffer, got);
  pclose(in);
  return bytes;
}

#endif  // BLURBIT_TESTS_COMMAND_OUTPUT_H_
