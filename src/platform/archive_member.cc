#include "platform/archive_member.h"

#include <string.h>

namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameName(const char* name, const char* wanted) {
  for (; *name && *wanted; ++name, ++wanted)
    if (upper(*name) != *wanted)
      return false;
  return *name == '\0' && *wanted == '\0';
}

// Past the "./" and separators that lead a member's name: "./FILE_ID.DIZ"
// lies at the root as much as "FILE_ID.DIZ" does.
const char* pastLeadingDots(const char* name) {
  for (;;) {
    if (isSeparator(*name))
      ++name;
    else if (name[0] == '.' && isSeparator(name[1]))
      name += 2;
    else
      return name;
  }
}

unsigned littleEndian16(const unsigned char* at) {
  return at[0] | (at[1] << 8u);
}

// ARC and PAK: a 0x1A mark, the first member's method (1 to 11; 10 and 11
// are PAK's own), and its name of at most 12 characters with a terminator.
const char* arcOrPak(const unsigned char* head, int length) {
  if (length < 4 || head[0] != 0x1A || head[1] < 1 || head[1] > 11)
    return nullptr;
  int end = 2;
  while (end < length && end < 15 && head[end] > 0x20 && head[end] < 0x7F)
    ++end;
  if (end == 2 || end >= length || end >= 15 || head[end] != 0)
    return nullptr;
  return head[1] >= 10 ? "PAK" : "ARC";
}

}  // namespace

MemberRank rankMember(const char* name) {
  MemberRank none = {kNoDescription, 0};
  if (!name)
    return none;
  name = pastLeadingDots(name);
  const char* base = name;
  int depth = 0;
  for (const char* at = name; *at; ++at)
    if (isSeparator(*at)) {
      base = at + 1;
      ++depth;
    }
  if (sameName(base, "FILE_ID.DIZ"))
    return {kFileIdDiz, depth};
  if (sameName(base, "DESC.SDI"))
    return {kDescSdi, depth};
  return none;
}

bool outranks(MemberRank a, MemberRank b) {
  if (a.kind == kNoDescription)
    return false;
  if (b.kind == kNoDescription || a.kind != b.kind)
    return b.kind == kNoDescription || a.kind < b.kind;
  return a.depth < b.depth;
}

bool endsWalk(MemberRank rank) {
  return rank.kind == kFileIdDiz && rank.depth == 0;
}

const char* memberLabel(MemberRank rank) {
  return rank.kind == kDescSdi ? "DESC.SDI" : "FILE_ID.DIZ";
}

const char* formatWithoutReader(const unsigned char* head, int length) {
  // ARJ: 0x60 0xEA and a basic header of at most 2600 bytes.
  if (length >= 4 && head[0] == 0x60 && head[1] == 0xEA && littleEndian16(head + 2) <= 2600)
    return "ARJ";
  // ZOO: its text "ZOO " and, where the head holds it, the tag at 20.
  if (length >= 4 && memcmp(head, "ZOO ", 4) == 0 &&
      (length < 24 || (head[20] == 0xDC && head[21] == 0xA7 && head[22] == 0xC4 && head[23] == 0xFD)))
    return "ZOO";
  // LZX (Amiga): "LZX" and its version byte.
  if (length >= 4 && memcmp(head, "LZX", 3) == 0)
    return "LZX";
  return arcOrPak(head, length);
}

bool packedByOldRar(const unsigned char* head, int length) {
  static const unsigned char kMark[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
  // The mark, the main header (type 0x73, its size at 5), then the first
  // file header (type 0x74), whose unpack version stands at 24.
  if (length < 14 || memcmp(head, kMark, 7) != 0 || head[9] != 0x73)
    return false;
  int file = 7 + static_cast<int>(littleEndian16(head + 12));
  if (file + 25 > length || head[file + 2] != 0x74)
    return false;
  return head[file + 24] < 29;
}

bool nameUnpackableMethod(const char* error, MemberRank rank, char* why, int size) {
  if (!error)
    return false;
  const char* how = nullptr;
  char lha[24];
  const char* zip = strstr(error, "Unsupported ZIP compression method (");
  const char* lzh = strstr(error, "Unsupported lzh compression method -");
  if (zip) {
    const char* at = zip + strlen("Unsupported ZIP compression method (");
    int method = 0;
    while (*at >= '0' && *at <= '9' && method < 1000)
      method = method * 10 + (*at++ - '0');
    how = method == 1 ? "shrunk" : method >= 2 && method <= 5 ? "reduced"
          : method == 6 ? "imploded" : "packed with a method without reader";
  } else if (lzh && strlen(lzh) >= strlen("Unsupported lzh compression method -xxx-")) {
    const char* method = lzh + strlen("Unsupported lzh compression method ");
    strcpy(lha, "packed ");
    strncat(lha, method, 5);
    how = lha;
  }
  if (!how)
    return false;
  char text[96];
  strcpy(text, "its ");
  strcat(text, memberLabel(rank));
  strcat(text, " is ");
  strcat(text, how);
  setWhy(why, size, text);
  return true;
}

void setWhy(char* why, int size, const char* text) {
  if (size <= 0)
    return;
  int length = static_cast<int>(strlen(text));
  if (length > size - 1)
    length = size - 1;
  memcpy(why, text, static_cast<size_t>(length));
  why[length] = '\0';
}
