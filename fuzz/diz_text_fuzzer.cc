// The text rule of an archive's description: any bytes in, one DESCRIPT.ION
// line out.  Input: one byte of settings (bit 0: /u's UTF-8 detection; bits
// 1-3: the code page, by its index), then the member's bytes.
//
// Whatever the bytes: no byte below 0x20 or 0x7F in the line (no Ctrl-D,
// no line end), at most 511 bytes, no blank at either end, the same line
// from the same bytes, and a line that is UTF-8 where it says so.
#include <stdint.h>
#include <string.h>

#include "convert/code_page.h"
#include "convert/diz_text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  bool detectUtf8 = data[0] & 1;
  const unsigned char* table = codePageTable(kCodePageNumbers[(data[0] >> 1) % kCodePageCount]);
  TextSpan member = {reinterpret_cast<const char*>(data + 1),
                     static_cast<int>(size - 1 > 1u << 20 ? 1u << 20 : size - 1)};
  char first[kDizTextMost];
  char second[kDizTextMost];
  bool firstUtf8 = false;
  bool secondUtf8 = false;
  int length = dizText(member, table, detectUtf8, first, &firstUtf8);
  require(length >= 0 && length <= kDizTextMost, "at most 511 bytes");
  for (int i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(first[i]);
    require(c >= 0x20 && c != 0x7F, "no control byte in the line");
  }
  require(length == 0 || (first[0] != ' ' && first[length - 1] != ' '), "no blank at an end");
  require(!firstUtf8 || detectUtf8, "UTF-8 only under /u");
  if (firstUtf8) {
    bool ascii = true;
    for (int i = 0; i < length; ++i)
      ascii = ascii && static_cast<unsigned char>(first[i]) < 0x80;
    require(ascii || isUtf8Text({first, length}), "the UTF-8 line is whole UTF-8");
  }
  int again = dizText(member, table, detectUtf8, second, &secondUtf8);
  require(again == length && memcmp(first, second, length) == 0 && firstUtf8 == secondUtf8,
          "the same line twice");
  return 0;
}
