#include "convert/file_name.h"

#include <stdint.h>
#include <string.h>

namespace {

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// The first `length` characters of `base` are those of `word`, regardless
// of case.
bool sameStart(const char* base, const char* word, int length) {
  for (int i = 0; i < length; ++i)
    if (upperCase(base[i]) != word[i])
      return false;
  return true;
}

// The names that MS-DOS and Windows keep for devices, in every directory.
// Asked for every name of a list: most are told by their length alone.
// Out of line and small on MS-DOS, where the code's room is short.
#if defined(BLURBIT_MSDOS)
__attribute__((noinline, minsize))
#endif
bool isDeviceName(const char* base, int length) {
  if (length == 6)
    return sameStart(base, "CLOCK$", 6);
  // Three letters each, COM and LPT with a digit 1 to 9 after them.
  const char* devices = "CONPRNAUXNULCOMLPT";
  int first = 0, end = 12;
  if (length == 4) {
    if (base[3] < '1' || base[3] > '9')
      return false;
    first = 12, end = 18;
  } else if (length != 3) {
    return false;
  }
  for (int at = first; at < end; at += 3)
    if (sameStart(base, devices + at, 3))
      return true;
  return false;
}

// A wildcard or a character that no file's name may hold: Windows and
// MS-DOS searches take "*" and "?" as patterns, and refuse the others.
// Asked for every character of every name tested: a bit of a word for
// the codes from 20h to 3Fh, where all but one lie, instead of a search.
const uint32_t kNoNameCharacters = 1u << ('"' - 0x20) | 1u << ('*' - 0x20) |
                                   1u << ('<' - 0x20) | 1u << ('>' - 0x20) |
                                   1u << ('?' - 0x20);
bool isNoNameCharacter(char c) {
  unsigned char code = static_cast<unsigned char>(c);
  if (code >= 0x40)
    return code == '|';
  return code < 0x20 || (kNoNameCharacters >> (code - 0x20) & 1);
}

// One part of the name, [part, part + length).
NameVerdict judgePart(const char* part, int length) {
  if (length == 0)
    return kNameOfAFile;  // "SUB\\\\A.TXT": what the host makes of it is its own
  for (int i = 0; i < length; ++i)
    if (isNoNameCharacter(part[i]))
      return kNameOfNoFile;
  if (part[length - 1] == '.')
    return kNameOfNoFile;
  const char* dot = static_cast<const char*>(memchr(part, '.', length));
  int base = dot ? static_cast<int>(dot - part) : length;
  if (isDeviceName(part, base))
    return kNameOfNoFile;
  int extension = dot ? length - base - 1 : 0;
  return base > 8 || extension > 3 || (dot && memchr(dot + 1, '.', extension))
             ? kNameOfNoDosFile
             : kNameOfAFile;
}

}  // namespace

NameVerdict judgeName(TextSpan name) {
  // Nearly every name is one part: two searches instead of a walk over its
  // separators.
  if (!memchr(name.data, '\\', name.length) && !memchr(name.data, '/', name.length))
    return judgePart(name.data, name.length);
  // A reason of every host's in any part wins over the 8.3 rule.
  NameVerdict verdict = kNameOfAFile;
  int start = 0;
  for (int i = 0; i <= name.length; ++i) {
    if (i < name.length && !isSeparator(name.data[i]))
      continue;
    NameVerdict part = judgePart(name.data + start, i - start);
    if (part == kNameOfNoFile)
      return part;
    if (part == kNameOfNoDosFile)
      verdict = part;
    start = i + 1;
  }
  return verdict;
}

bool namesNoFile(TextSpan name, bool dosLengths) {
  NameVerdict verdict = judgeName(name);
  return verdict == kNameOfNoFile || (dosLengths && verdict == kNameOfNoDosFile);
}
