#include "test_unpacker_archives.h"

namespace {

// A name longer than this is never the one asked for, and is not read.
const unsigned kNameMost = 255;
// The fixed fields of a header, or a name: the largest read at a time.
unsigned char g_bytes[kNameMost + 1];

unsigned little16(const unsigned char* p) {
  return p[0] | p[1] << 8;
}
unsigned long little32(const unsigned char* p) {
  return little16(p) | static_cast<unsigned long>(little16(p + 2)) << 16;
}

// Reads `count` bytes at `offset` into g_bytes; false where the archive
// holds fewer.
bool readBytes(const ArchiveFile& archive, unsigned long offset, unsigned count) {
  return archive.read(archive.context, offset, g_bytes, count) == static_cast<long>(count);
}

unsigned char folded(unsigned char c, bool matchCase) {
  return !matchCase && c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// True when the name of `length` bytes at `offset` is `name`.
bool nameAt(const ArchiveFile& archive, unsigned long offset, unsigned length, const char* name,
            bool matchCase) {
  if (length > kNameMost || !readBytes(archive, offset, length))
    return false;
  for (unsigned i = 0; i < length; ++i, ++name)
    if (!*name || folded(g_bytes[i], matchCase) != folded(*name, matchCase))
      return false;
  return *name == '\0';
}

// True when the archive holds all `size` bytes from `offset`: a member cut
// short is not extracted.
bool holds(const ArchiveFile& archive, unsigned long offset, unsigned long size) {
  return size == 0 || readBytes(archive, offset + size - 1, 1);
}

bool found(const ArchiveFile& archive, unsigned long offset, unsigned long size,
           StoredMember* member) {
  member->offset = offset;
  member->size = size;
  return holds(archive, offset, size);
}

// ZIP: the local headers from the start, each followed by its member's
// data.  A member whose sizes follow its data (flag 8) ends the walk:
// nothing says where the next header is.
bool zipMember(const ArchiveFile& archive, const char* name, bool matchCase,
               StoredMember* member) {
  for (unsigned long at = 0;;) {
    if (!readBytes(archive, at, 30) || little32(g_bytes) != 0x04034b50)
      return false;
    unsigned flags = little16(g_bytes + 6), method = little16(g_bytes + 8);
    unsigned long size = little32(g_bytes + 18);
    unsigned nameLength = little16(g_bytes + 26), extra = little16(g_bytes + 28);
    if (flags & 8)
      return false;
    unsigned long data = at + 30 + nameLength + extra;
    if (method == 0 && !(flags & 1) && nameAt(archive, at + 30, nameLength, name, matchCase))
      return found(archive, data, size, member);
    at = data + size;
  }
}

// The name, ended by a null, at `offset` within `room` bytes of an ARJ
// header: true when it is `name`.
bool arjNameIs(const ArchiveFile& archive, unsigned long offset, unsigned room, const char* name,
               bool matchCase) {
  unsigned length = room > kNameMost ? kNameMost : room;
  if (length == 0 || !readBytes(archive, offset, length))
    return false;
  unsigned end = 0;
  while (end < length && g_bytes[end] != 0)
    ++end;
  return end < length && nameAt(archive, offset, end, name, matchCase);
}

// ARJ: the main header, then a header for each member followed by its
// data, up to a header of size 0.  Each header is its size, its bytes (the
// fixed fields, then the name and the comment) and a CRC, then extended
// headers, each its size, its bytes and a CRC, up to a size of 0.
bool arjMember(const ArchiveFile& archive, const char* name, bool matchCase,
               StoredMember* member) {
  const unsigned kHeaderMost = 2600;
  for (unsigned long at = 0, first = 1;; first = 0) {
    if (!readBytes(archive, at, 4) || g_bytes[0] != 0x60 || g_bytes[1] != 0xEA)
      return false;
    unsigned headerSize = little16(g_bytes + 2);
    if (headerSize == 0 || headerSize > kHeaderMost || headerSize < 30)
      return false;  // the end of the archive, or a broken header
    unsigned long after = at + 4 + headerSize + 4;
    for (;;) {
      if (!readBytes(archive, after, 2))
        return false;
      unsigned extended = little16(g_bytes);
      after += 2;
      if (extended == 0)
        break;
      after += extended + 4;
    }
    if (!readBytes(archive, at + 4, 20))
      return false;
    unsigned fixed = g_bytes[0], flags = g_bytes[4], method = g_bytes[5], type = g_bytes[6];
    unsigned long size = first ? 0 : little32(g_bytes + 12);
    bool file = type == 0 || type == 1;  // binary or text, not a comment or a folder
    if (!first && file && method == 0 && !(flags & 1) && fixed < headerSize &&
        arjNameIs(archive, at + 4 + fixed, headerSize - fixed, name, matchCase))
      return found(archive, after, size, member);
    at = after + size;
  }
}

// An LHA member's header, as far as the tests' unpacker needs it.
struct LhaHeader {
  bool named;             // its name is the one asked for
  bool inFolder;          // a folder (extended header 2) comes before the name
  unsigned long data;     // where its data starts
  unsigned long size;     // and how long it is
};

// The extended headers of levels 1 and 2 from `at`, the first `size`
// bytes long: each its type, its bytes and the size of the next.  Type 1
// is the member's name, type 2 its folder.  Where the headers end, into
// `end`; false for a broken one.
bool lhaExtended(const ArchiveFile& archive, unsigned long at, unsigned size, const char* name,
                 bool matchCase, LhaHeader* header, unsigned long* end) {
  while (size != 0) {
    if (size < 3 || !readBytes(archive, at, 1))
      return false;
    unsigned type = g_bytes[0];
    if (type == 1)
      header->named = nameAt(archive, at + 1, size - 3, name, matchCase);
    if (type == 2 && size > 3)
      header->inFolder = true;
    if (!readBytes(archive, at + size - 2, 2))
      return false;
    at += size;
    size = little16(g_bytes);
  }
  *end = at;
  return true;
}

// The header at `at`, of level 0, 1 or 2 (g_bytes holds its first 22
// bytes).  Levels 0 and 1 begin with the size of the base header in a
// byte and its checksum, and hold the name in it; level 1 counts its
// extended headers in the packed size.  Level 2 begins with the size of
// the whole header in two bytes.
bool lhaHeader(const ArchiveFile& archive, unsigned long at, const char* name, bool matchCase,
               LhaHeader* header) {
  unsigned long packed = little32(g_bytes + 7);
  unsigned level = g_bytes[20];
  header->named = false;
  header->inFolder = false;
  header->size = packed;
  if (level == 2) {
    unsigned long whole = little16(g_bytes);
    if (whole < 26 || !readBytes(archive, at + 24, 2))
      return false;
    unsigned long end;
    header->data = at + whole;
    return lhaExtended(archive, at + 26, little16(g_bytes), name, matchCase, header, &end);
  }
  if (level > 1)
    return false;  // level 3 came later than the archives of the time
  unsigned base = g_bytes[0], nameLength = g_bytes[21];
  if (base < 22 + nameLength + (level == 1 ? 3 : 0))
    return false;
  unsigned long extended = at + 2 + base;
  header->named = nameAt(archive, at + 22, nameLength, name, matchCase);
  header->data = extended;
  if (level == 0)
    return true;
  if (!readBytes(archive, extended - 2, 2) ||
      !lhaExtended(archive, extended, little16(g_bytes), name, matchCase, header, &header->data))
    return false;
  unsigned long inHeaders = header->data - extended;
  if (inHeaders > packed)
    return false;
  header->size = packed - inHeaders;
  return true;
}

// LHA: a header for each member, each followed by its data, up to a byte
// of 0.  Only -lh0- is stored; -lhd- is a folder.
bool lhaMember(const ArchiveFile& archive, const char* name, bool matchCase,
               StoredMember* member) {
  for (unsigned long at = 0;;) {
    if (!readBytes(archive, at, 22) || g_bytes[2] != '-' || g_bytes[3] != 'l' ||
        g_bytes[6] != '-')
      return false;  // the end, or no header
    bool stored = g_bytes[4] == 'h' && g_bytes[5] == '0';
    LhaHeader header;
    if (!lhaHeader(archive, at, name, matchCase, &header))
      return false;
    if (stored && header.named && !header.inFolder)
      return found(archive, header.data, header.size, member);
    at = header.data + header.size;
  }
}

}  // namespace

bool findStoredMember(const ArchiveFile& archive, const char* name, bool matchCase,
                      StoredMember* member) {
  if (!readBytes(archive, 0, 7))
    return false;
  if (g_bytes[0] == 'P' && g_bytes[1] == 'K' && g_bytes[2] == 3 && g_bytes[3] == 4)
    return zipMember(archive, name, matchCase, member);
  if (g_bytes[0] == 0x60 && g_bytes[1] == 0xEA)
    return arjMember(archive, name, matchCase, member);
  if (g_bytes[2] == '-' && g_bytes[3] == 'l' && g_bytes[6] == '-')
    return lhaMember(archive, name, matchCase, member);
  return false;
}
