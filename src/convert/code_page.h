// The DOS and Windows code pages of a list, turned into UTF-8 for the file
// managers that read DESCRIPT.ION as UTF-8 (/u).
#ifndef BLURBIT_CONVERT_CODE_PAGE_H_
#define BLURBIT_CONVERT_CODE_PAGE_H_

#include <stdint.h>

#include "platform/platform.h"

const int kCodePageCount = 6;

// Built from Python's codecs when the program is built: the code pages'
// numbers, and for each the UTF-8 of its characters 128 to 255, three bytes
// each, zero-padded (the lead byte tells the length).
extern const int16_t kCodePageNumbers[kCodePageCount];
extern const unsigned char kCodePageUtf8[kCodePageCount][128][3];

/// The code page that `digits` names exactly ("437", "850", "852", "866",
/// "1251", "1252"), or 0.
int16_t codePageNumber(const char* digits);

/// The UTF-8 table of code page `number`, or nullptr for one not known.
const unsigned char* codePageTable(int16_t number);

/// The DESCRIPT.ION's byte-order mark for readers of UTF-8.
const char kUtf8Mark[] = "\xEF\xBB\xBF";
const int kUtf8MarkLength = 3;

/// Writes `text` in UTF-8: each byte above 127 before the first Ctrl-D
/// becomes its character in `table`'s code page; from that Ctrl-D on, the
/// bytes are another program's data and are written as they are.
void writeUtf8(TextStream* stream, const unsigned char* table, TextSpan text);

/// `text` in UTF-8 as writeUtf8 writes it, into `out`, which has room for
/// three bytes per byte of `text`.  Gives the count of bytes.
int toUtf8(const unsigned char* table, TextSpan text, char* out);

/// `text`, UTF-8, in `table`'s code page into `out` (room for `room`).
/// The count of bytes, or -1 when a character is not in the code page, the
/// text is not UTF-8, or it does not fit.
int fromUtf8(const unsigned char* table, TextSpan text, char* out, int room);

#endif  // BLURBIT_CONVERT_CODE_PAGE_H_
