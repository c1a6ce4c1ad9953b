// MS-DOS line ends, as text files show them (and the console on Windows).
#ifndef BLURBIT_TESTS_LINE_ENDS_H_
#define BLURBIT_TESTS_LINE_ENDS_H_

#include <string>

/// Text with each line feed turned into CR LF.
inline std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

/// What a text stream reads from `bytes`: the data up to the first Ctrl-Z,
/// without its carriage returns.
inline std::string fromDosText(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == 0x1A)
      break;
    if (c != '\r')
      text += c;
  }
  return text;
}

#endif  // BLURBIT_TESTS_LINE_ENDS_H_
