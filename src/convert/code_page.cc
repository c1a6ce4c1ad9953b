#include "convert/code_page.h"

#include <string.h>

namespace {

const char kCtrlD = '\x04';

int utf8Length(unsigned char lead) {
  return lead >= 0xE0 ? 3 : 2;
}

}  // namespace

int16_t codePageNumber(const char* digits) {
  int value = 0;
  int count = 0;
  for (; digits[count]; ++count) {
    if (count == 4 || digits[count] < '0' || digits[count] > '9')
      return 0;
    value = value * 10 + (digits[count] - '0');
  }
  for (int16_t number : kCodePageNumbers)
    if (number == value && digits[0] != '0')
      return number;
  return 0;
}

const unsigned char* codePageTable(int16_t number) {
  for (int i = 0; i < kCodePageCount; ++i)
    if (kCodePageNumbers[i] == number)
      return &kCodePageUtf8[i][0][0];
  return nullptr;
}

int toUtf8(const unsigned char* table, TextSpan text, char* out) {
  int written = 0;
  int i = 0;
  for (; i < text.length && text.data[i] != kCtrlD; ++i) {
    unsigned char c = static_cast<unsigned char>(text.data[i]);
    if (c < 0x80) {
      out[written++] = static_cast<char>(c);
      continue;
    }
    const unsigned char* utf8 = table + (c - 0x80) * 3;
    int length = utf8Length(utf8[0]);
    memcpy(out + written, utf8, length);
    written += length;
  }
  memcpy(out + written, text.data + i, text.length - i);
  return written + text.length - i;
}

void writeUtf8(TextStream* stream, const unsigned char* table, TextSpan text) {
  // In pieces through a small buffer: the MS-DOS stack is small, and a kept
  // line may be long.
  const int kPiece = 32;
  char converted[kPiece * 3];
  for (int at = 0; at < text.length; at += kPiece) {
    const char* piece = text.data + at;
    int length = text.length - at < kPiece ? text.length - at : kPiece;
    const char* ctrlD = static_cast<const char*>(memchr(piece, kCtrlD, length));
    if (ctrlD)
      length = static_cast<int>(ctrlD - piece);
    writeBytes(stream, converted, toUtf8(table, {piece, length}, converted));
    if (ctrlD) {
      // From the first Ctrl-D on, nothing is converted.
      writeBytes(stream, ctrlD, static_cast<int>(text.data + text.length - ctrlD));
      return;
    }
  }
}

int fromUtf8(const unsigned char* table, TextSpan text, char* out, int room) {
  int written = 0;
  for (int i = 0; i < text.length;) {
    unsigned char c = static_cast<unsigned char>(text.data[i]);
    int length = 1;
    char byte = static_cast<char>(c);
    if (c >= 0x80) {
      length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : 0;
      if (length == 0 || text.length - i < length)
        return -1;
      int found = -1;
      for (int k = 0; k < 128 && found < 0; ++k) {
        const unsigned char* utf8 = table + k * 3;
        if (utf8Length(utf8[0]) == length && memcmp(utf8, text.data + i, length) == 0)
          found = k;
      }
      if (found < 0)
        return -1;
      byte = static_cast<char>(0x80 + found);
    }
    if (written == room)
      return -1;
    out[written++] = byte;
    i += length;
  }
  return written;
}
