// The description inside an archive (FILE_ID.DIZ, DESC.SDI) made into one
// line of DESCRIPT.ION: an uploader's text of up to ten lines, often with
// ANSI colours, drawn boxes and banners, becomes the words it says.
#ifndef BLURBIT_CONVERT_DIZ_TEXT_H_
#define BLURBIT_CONVERT_DIZ_TEXT_H_

#include "platform/platform.h"

/// The longest description that 4DOS reads, as /m cuts a joined one.
const int kDizTextMost = 511;
/// The most of a member that is read; what lies beyond says nothing more.
const int kDizReadMost = 8192;

/// The one line that the member's bytes `member` give, into `out` (room for
/// kDizTextMost bytes, no terminator): its length, 0 when nothing is left
/// and the archive describes nothing.  `codePage` (a table of
/// code_page.h) tells letters, digits and drawing characters among the
/// bytes of 0x80 and above.  With `detectUtf8` (/u), a member whose bytes
/// of 0x80 and above are all valid UTF-8 is read as UTF-8, and `*utf8`
/// says so: the line is UTF-8 already and is not converted again.
/// The line holds no byte below 0x20 and no 0x7F, and never begins or
/// ends with a blank.
int dizText(TextSpan member, const unsigned char* codePage, bool detectUtf8, char* out,
            bool* utf8);

/// True when every byte of 0x80 and above in `text` is part of a valid
/// UTF-8 character and there is one at least.  A character cut by the end
/// of a member read only in part (kDizReadMost bytes) still counts.
bool isUtf8Text(TextSpan text);

#endif  // BLURBIT_CONVERT_DIZ_TEXT_H_
