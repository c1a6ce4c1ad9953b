// The member rule (archive_member.h) over libarchive's walk of an archive.
// Only the formats that carry descriptions are read: ZIP (self-extracting
// ones too, through the seekable reader), LHA, RAR 4 and 5, 7z, CAB, and
// tar, plain or under gzip, bzip2, xz or compress.  Nothing is extracted to
// the disk: the member's first bytes are read into memory, and everything
// libarchive holds for an archive is freed before the next.
#include "platform/archive_reader-libarchive.h"

#include <string.h>

#include "platform/archive_calls.h"
#include "platform/archive_member.h"

namespace {

// libarchive, for the call in hand.
const ArchiveCalls* la = nullptr;

// The best member read so far, and the one being read: a later member
// that outranks the best is read into the other, so that a failed read
// leaves the best as it was until the rule decides.
char g_texts[2][kArchiveTextMost];

struct Best {
  MemberRank rank = {kNoDescription, 0};
  int answer = kArchiveNoMember;  // kArchiveDescribed or kArchiveUnreadable once found
  int slot = 0;
  int length = 0;
  char why[kArchiveWhySize] = "";
};

// What is known of the archive for naming why it could not be read.
struct Walk {
  struct archive* reader;
  bool oldRar;  // RAR 2.x methods, which no reader unpacks
  long members = 0;
  long long unpacked = 0;  // bytes unpacked only to be passed over
};

struct archive* newReader() {
  struct archive* a = la->archive_read_new();
  if (!a)
    return nullptr;
  // Both ZIP readers: the seekable one finds the central directory of a
  // self-extracting archive; the streaming one reads a cut archive.
  la->archive_read_support_format_zip(a);
  la->archive_read_support_format_lha(a);
  la->archive_read_support_format_rar(a);
  la->archive_read_support_format_rar5(a);
  la->archive_read_support_format_7zip(a);
  la->archive_read_support_format_cab(a);
  la->archive_read_support_format_tar(a);
  la->archive_read_support_filter_gzip(a);
  la->archive_read_support_filter_bzip2(a);
  la->archive_read_support_filter_xz(a);
  la->archive_read_support_filter_compress(a);
  // Names in DOS archives are CP437.  Without this an LHA member name with
  // high bytes (Amiga uploads in ISO-8859-1) stops the reader at its
  // header, before the description.
  la->archive_read_set_options(a, "hdrcharset=CP437");
  return a;
}

bool mentionsPassword(const char* error) {
  return error && (strstr(error, "assphrase") || strstr(error, "ncrypt"));
}

// Why the archive (or, where `rank` names one, its member) could not be
// read, from what libarchive last said: kArchiveNoReader where a method
// that no reader here unpacks is to blame, else kArchiveUnreadable.
int nameFailure(const Walk& walk, struct archive_entry* entry, MemberRank rank, char* why) {
  const char* error = la->archive_error_string(walk.reader);
  bool encrypted = entry && (la->archive_entry_is_data_encrypted(entry) > 0 ||
                             la->archive_entry_is_metadata_encrypted(entry) > 0);
  if (encrypted || mentionsPassword(error) || la->archive_read_has_encrypted_entries(walk.reader) > 0) {
    setWhy(why, kArchiveWhySize, "password-protected");
  } else if (rank.kind != kNoDescription && nameUnpackableMethod(error, rank, why, kArchiveWhySize)) {
    return kArchiveNoReader;
  } else if (walk.oldRar) {
    char text[kArchiveWhySize] = "packed by RAR 2.x";
    if (rank.kind != kNoDescription) {
      strcpy(text, "its ");
      strcat(text, memberLabel(rank));
      strcat(text, " is packed by RAR 2.x");
    }
    setWhy(why, kArchiveWhySize, text);
    return kArchiveNoReader;
  } else {
    setWhy(why, kArchiveWhySize, "damaged");
  }
  return kArchiveUnreadable;
}

// The first kArchiveTextMost bytes of the member in hand into `buffer`:
// kArchiveDescribed, or kArchiveUnreadable (kArchiveNoReader) and why.
int readMember(const Walk& walk, struct archive_entry* entry, MemberRank rank, char* buffer,
               int* length, char* why) {
  *length = 0;
  if (la->archive_entry_is_data_encrypted(entry) > 0)
    return nameFailure(walk, entry, rank, why);
  // Blocks that bring nothing, one after another: a reader that goes on
  // answering so has lost its way in a damaged member.
  int idle = 0;
  while (*length < kArchiveTextMost) {
    const void* block;
    size_t size;
    la_int64_t offset;
    int r = la->archive_read_data_block(walk.reader, &block, &size, &offset);
    if (r == ARCHIVE_EOF)
      break;
    idle = size == 0 ? idle + 1 : 0;
    // A warning with data is success; one without (a method without
    // reader, a member cut short) is a failure, and so is an error.
    if (r < ARCHIVE_WARN || (r == ARCHIVE_WARN && size == 0) || idle > 64)
      return nameFailure(walk, entry, rank, why);
    // A sparse member's holes read as zero bytes.
    while (offset > *length && *length < kArchiveTextMost)
      buffer[(*length)++] = '\0';
    size_t room = static_cast<size_t>(kArchiveTextMost - *length);
    size_t take = size < room ? size : room;
    if (take > 0 && offset == *length) {
      memcpy(buffer + *length, block, take);
      *length += static_cast<int>(take);
    }
  }
  return kArchiveDescribed;
}

// True where passing a member over costs its unpacking: a compressed tar,
// and the formats that may be solid (7z, RAR, CAB).  ZIP, LHA and a plain
// tar seek past it.
bool unpacksToPassOver(struct archive* a) {
  int format = la->archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  return la->archive_filter_count(a) > 1 || format == ARCHIVE_FORMAT_7ZIP ||
         format == ARCHIVE_FORMAT_RAR || format == ARCHIVE_FORMAT_RAR_V5 ||
         format == ARCHIVE_FORMAT_CAB;
}

bool isRegularMember(struct archive_entry* entry) {
  return la->archive_entry_filetype(entry) == AE_IFREG && !la->archive_entry_hardlink(entry) &&
         !la->archive_entry_symlink(entry);
}

// Looks at the member in hand.  False once the walk must stop: the rule's
// own member was read, or passing this one over would unpack too much.
bool takeMember(Walk& walk, struct archive_entry* entry, Best& best, bool* tooLarge) {
  const char* name = la->archive_entry_pathname(entry);
  MemberRank rank = name && *name && isRegularMember(entry) ? rankMember(name)
                                                             : MemberRank{kNoDescription, 0};
  if (outranks(rank, best.rank)) {
    int slot = best.rank.kind == kNoDescription ? best.slot : 1 - best.slot;
    int length = 0;
    char why[kArchiveWhySize] = "";
    best.answer = readMember(walk, entry, rank, g_texts[slot], &length, why);
    best.rank = rank;
    best.slot = slot;
    best.length = length;
    memcpy(best.why, why, sizeof why);
    return !endsWalk(rank);
  }
  if (unpacksToPassOver(walk.reader)) {
    walk.unpacked += la->archive_entry_size_is_set(entry) ? la->archive_entry_size(entry) : 0;
    if (walk.unpacked > kArchiveMostUnpacked ||
        la->archive_filter_bytes(walk.reader, 0) > kArchiveMostUnpacked) {
      *tooLarge = true;
      return false;
    }
  }
  return true;
}

// Walks the members up to the rule's own or the end.  kArchiveDescribed
// and the rest; a walk cut short by damage or a bound still gives the
// member found before it.
int walkMembers(Walk& walk, TextSpan* text, char* why) {
  Best best;
  char stopped[kArchiveWhySize] = "";
  int stoppedAnswer = kArchiveUnreadable;
  for (;;) {
    if (walk.members >= kArchiveMostMembers) {
      setWhy(stopped, kArchiveWhySize, "too large to search");
      break;
    }
    struct archive_entry* entry;
    int r = la->archive_read_next_header(walk.reader, &entry);
    if (r == ARCHIVE_EOF)
      break;
    if (r == ARCHIVE_FATAL) {
      stoppedAnswer = nameFailure(walk, nullptr, MemberRank{kNoDescription, 0}, stopped);
      break;
    }
    ++walk.members;
    if (r < ARCHIVE_WARN)  // this member can't be read, the next may
      continue;
    bool tooLarge = false;
    if (!takeMember(walk, entry, best, &tooLarge)) {
      if (tooLarge)
        setWhy(stopped, kArchiveWhySize, "too large to search");
      break;
    }
  }
  if (best.rank.kind == kNoDescription && stopped[0]) {
    setWhy(why, kArchiveWhySize, stopped);
    return stoppedAnswer;
  }
  if (best.answer == kArchiveUnreadable || best.answer == kArchiveNoReader)
    setWhy(why, kArchiveWhySize, best.why);
  if (best.answer == kArchiveDescribed) {
    text->data = g_texts[best.slot];
    text->length = best.length;
  }
  return best.answer;
}

}  // namespace

int readArchiveOnDescriptor(int fd, const unsigned char* head, int length, TextSpan* text,
                            char* why) {
  text->data = g_texts[0];
  text->length = 0;
  if (const char* format = formatWithoutReader(head, length)) {
    char reason[kArchiveWhySize] = "no reader for ";
    strcat(reason, format);
    setWhy(why, kArchiveWhySize, reason);
    return kArchiveNoReader;
  }
  la = archiveCalls();
  if (!la) {
    setWhy(why, kArchiveWhySize, "libarchive is not installed");
    return kArchiveNoReader;
  }
  Walk walk;
  walk.reader = newReader();
  walk.oldRar = packedByOldRar(head, length);
  if (!walk.reader) {
    setWhy(why, kArchiveWhySize, "out of memory");
    return kArchiveUnreadable;
  }
  int answer;
  if (la->archive_read_open_fd(walk.reader, fd, 65536) != ARCHIVE_OK) {
    const char* error = la->archive_error_string(walk.reader);
    answer = error && strcmp(error, "Unrecognized archive format") == 0 ? kArchiveNotArchive
                                                                          : kArchiveUnreadable;
    if (answer == kArchiveUnreadable)
      answer = nameFailure(walk, nullptr, MemberRank{kNoDescription, 0}, why);
  } else {
    answer = walkMembers(walk, text, why);
  }
  la->archive_read_free(walk.reader);
  return answer;
}
