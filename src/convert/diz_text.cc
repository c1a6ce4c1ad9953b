#include "convert/diz_text.h"

namespace {

const char kCtrlZ = '\x1A';
const char kEscape = '\x1B';

// What a character is to the rules of a line.
enum CharClass {
  kCharDropped,  // control characters: nothing of them is written
  kCharBlank,    // a blank, a tab, a drawing character
  kCharWord,     // a letter or a digit
  kCharOther,    // punctuation and other signs
};

// The length of the UTF-8 character that begins with `lead`, 0 for a byte
// that begins none.
int utf8Length(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// The code point of the well-formed UTF-8 character of `length` bytes at
// `p`, or -1 for one that is not (a wrong continuation, an overlong form,
// a surrogate, past U+10FFFF).
long utf8CodePoint(const unsigned char* p, int length) {
  long point = length == 1 ? p[0] : p[0] & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return -1;
    point = (point << 6) | (p[i] & 0x3F);
  }
  static const long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
    return -1;
  return point;
}

// True when the `length` bytes at `p`, the start of a character that the
// end of the read cut, are continuation bytes after the first.
bool cutCharFits(const unsigned char* p, int length) {
  for (int i = 1; i < length; ++i)
    if ((p[i] & 0xC0) != 0x80)
      return false;
  return true;
}

// Letters and digits among the characters that the code pages hold (Latin,
// Greek, Cyrillic, their modifier letters, superscript digits and
// fractions), and the main blocks of other scripts that UTF-8 texts bring.
bool isWordPoint(long c) {
  if (c < 0x80)
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA ||
      (c >= 0xBC && c <= 0xBE) || c == 0x207F)
    return true;
  if (c >= 0xC0 && c <= 0x2C1)
    return c != 0xD7 && c != 0xF7;
  if (c >= 0x2C6 && c <= 0x2D1)
    return true;
  if (c >= 0x386 && c <= 0x52F)
    return c != 0x387 && c != 0x3F6 && (c < 0x482 || c > 0x489);
  return (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x620 && c <= 0x669) ||
         (c >= 0x3040 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3);
}

CharClass classOfPoint(long c) {
  if (c == ' ' || c == '\t' || (c >= 0x2500 && c <= 0x259F))  // box drawing, blocks, shades
    return kCharBlank;
  if (c < 0x20 || c == 0x7F)
    return kCharDropped;
  return isWordPoint(c) ? kCharWord : kCharOther;
}

// The character of a code page's byte: its code point from the table.
long codePagePoint(const unsigned char* table, unsigned char byte) {
  if (byte < 0x80 || !table)
    return byte < 0x80 ? byte : 0xFFFD;
  const unsigned char* utf8 = table + (byte - 0x80) * 3;
  return utf8CodePoint(utf8, utf8[0] >= 0xE0 ? 3 : 2);
}

// The bytes after an escape that go with it: a whole ANSI sequence (ESC,
// "[", parameter bytes, intermediate bytes and a final byte), else none.
int escapeLength(const char* text, int at, int end) {
  int i = at + 1;
  if (i >= end || text[i] != '[')
    return 1;
  ++i;
  while (i < end && text[i] >= 0x30 && text[i] <= 0x3F)
    ++i;
  while (i < end && text[i] >= 0x20 && text[i] <= 0x2F)
    ++i;
  if (i < end && text[i] >= 0x40 && text[i] <= 0x7E)
    ++i;
  return i - at;
}

// The line being gathered into the output.
struct LineBuild {
  char* out;
  int written;   // of the lines taken so far, and the joining blank
  int start;     // where this line's text begins
  int at;        // where its next byte goes
  long words;    // its letters and digits
  long signs;    // its characters other than blanks
  bool overflowed;  // a character did not fit
};

void startLine(LineBuild* b) {
  b->start = b->written;
  if (b->written > 0)
    ++b->start;  // the joining blank, written with the first character
  b->at = b->start;
  b->words = b->signs = 0;
  b->overflowed = false;
}

void addChar(LineBuild* b, const char* bytes, int length, CharClass kind) {
  if (kind == kCharDropped)
    return;
  bool blank = kind == kCharBlank;
  if (!blank) {
    ++b->signs;
    if (kind == kCharWord)
      ++b->words;
  }
  bool leading = b->at == b->start;
  // Blanks and "|" at the start go; a run of blanks becomes one.
  if ((leading && (blank || bytes[0] == '|')) || (blank && b->out[b->at - 1] == ' '))
    return;
  if (b->at + length > kDizTextMost) {
    b->overflowed = true;
    return;
  }
  if (leading && b->start > b->written)
    b->out[b->written] = ' ';
  for (int i = 0; i < length; ++i)
    b->out[b->at++] = blank ? ' ' : bytes[i];
}

// Keeps the line where it says something: not blanks alone, and letters
// or digits for a third of its other characters at least.  True when the
// output is full and later lines can add nothing.
bool endLine(LineBuild* b) {
  // A line cut short loses its blanks at the cut, but keeps a "|" there:
  // it is no frame's side.
  while (b->at > b->start &&
         (b->out[b->at - 1] == ' ' || (b->out[b->at - 1] == '|' && !b->overflowed)))
    --b->at;
  bool says = b->signs > 0 && b->words * 3 >= b->signs && b->at > b->start;
  if (says)
    b->written = b->at;
  bool full = says && b->overflowed;
  startLine(b);
  return full;
}

// The class and length of the character at `at`: a byte of the code page,
// or with `utf8` a whole UTF-8 character (a broken one is one sign).
CharClass nextChar(const char* text, int at, int end, const unsigned char* table, bool utf8,
                   int* length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text + at);
  *length = 1;
  if (!utf8 || p[0] < 0x80)
    return classOfPoint(codePagePoint(table, p[0]));
  int n = utf8Length(p[0]);
  long point = n > 0 && n <= end - at ? utf8CodePoint(p, n) : -1;
  if (point < 0)
    return kCharDropped;  // only a cut last character: the text was checked
  *length = n;
  return classOfPoint(point);
}

}  // namespace

bool isUtf8Text(TextSpan text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data);
  bool high = false;
  for (int i = 0; i < text.length;) {
    int n = utf8Length(p[i]);
    if (n == 0)
      return false;
    if (n > text.length - i)
      return text.length >= kDizReadMost && cutCharFits(p + i, text.length - i);
    if (utf8CodePoint(p + i, n) < 0)
      return false;
    high = high || n > 1;
    i += n;
  }
  return high;
}

int dizText(TextSpan member, const unsigned char* codePage, bool detectUtf8, char* out,
            bool* utf8) {
  int end = member.length < kDizReadMost ? member.length : kDizReadMost;
  const char* text = member.data;
  for (int i = 0; i < end; ++i)
    if (text[i] == kCtrlZ)
      end = i;  // the text ends there; a SAUCE record after it goes too
  *utf8 = detectUtf8 && isUtf8Text({text, end});
  LineBuild build = {out, 0, 0, 0, 0, 0, false};
  startLine(&build);
  for (int at = 0; at < end;) {
    char c = text[at];
    if (c == '\r' || c == '\n') {
      if (endLine(&build))
        break;
      ++at;
      continue;
    }
    if (c == kEscape) {
      at += escapeLength(text, at, end);
      continue;
    }
    int length;
    CharClass kind = nextChar(text, at, end, codePage, *utf8, &length);
    addChar(&build, text + at, length, kind);
    at += length;
  }
  endLine(&build);
  return build.written;
}
