// The archive reader: any bytes, put in a file, read as an archive by the
// machine's own host (readArchiveDescription: libarchive, the member rule,
// the bounds), as an upload from a stranger would be.
//
// Checked for every input: one of the five answers; a described archive's
// text within kArchiveTextMost bytes; an unreadable one's (or one without
// a reader's) reason a
// terminated text of a few words within its room; and the same answer,
// bytes and reason when the same file is read again.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "fuzz_check.h"
#include "platform/host.h"

namespace {

// One file for the whole run, rewritten for each input.
const char* scratchFile() {
  static std::string path;
  if (path.empty()) {
    char pattern[] = "/tmp/blurbit-archive-fuzz-XXXXXX";
    int fd = mkstemp(pattern);
    require(fd >= 0, "a scratch file can be made");
    close(fd);
    path = pattern;
    atexit([] { unlink(path.c_str()); });
  }
  return path.c_str();
}

struct Reading {
  int answer;
  std::string text;
  std::string why;
};

Reading readOnce(const char* path) {
  TextSpan text = {nullptr, -1};
  char why[kArchiveWhySize + 1];
  memset(why, 0x5A, sizeof why);
  int answer = systemHost()->readArchiveDescription(path, &text, why);
  require(answer >= kArchiveDescribed && answer <= kArchiveNoReader, "one of the five answers");
  require(why[kArchiveWhySize] == 0x5A, "the reason stays within its room");
  Reading got = {answer, "", ""};
  if (answer == kArchiveDescribed) {
    require(text.data != nullptr && text.length >= 0 && text.length <= kArchiveTextMost,
            "the text within kArchiveTextMost bytes");
    got.text.assign(text.data, static_cast<size_t>(text.length));
  }
  if (answer == kArchiveUnreadable || answer == kArchiveNoReader) {
    size_t length = strnlen(why, kArchiveWhySize);
    require(length > 0 && length < static_cast<size_t>(kArchiveWhySize), "a terminated reason");
    got.why.assign(why, length);
  }
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = scratchFile();
  FILE* out = fopen(path, "wb");
  require(out != nullptr, "the scratch file can be written");
  require(fwrite(data, 1, size, out) == size && fclose(out) == 0, "the input is written whole");
  Reading first = readOnce(path);
  Reading second = readOnce(path);
  require(first.answer == second.answer && first.text == second.text && first.why == second.why,
          "the same reading twice");
  return 0;
}
