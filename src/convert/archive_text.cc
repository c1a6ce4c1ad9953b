#include "convert/archive_text.h"

#include <string.h>

#include "convert/code_page.h"
#if !defined(BLURBIT_MSDOS)
#include "convert/unpacking.h"
#endif

namespace {

// Adds "NAME (why)" to the names said, where it fits whole.
void nameUnreadable(UnreadableArchives* unreadable, TextSpan name, const char* why) {
  int used = static_cast<int>(strlen(unreadable->names));
  int separator = used > 0 ? 2 : 0;
  int whyLength = static_cast<int>(strlen(why));
  int needed = separator + name.length + 2 + whyLength + 1;
  if (unreadable->named != unreadable->count - 1 || used + needed > kUnreadableNamesSize - 1)
    return;
  char* at = unreadable->names + used;
  if (separator) {
    memcpy(at, ", ", 2);
    at += 2;
  }
  memcpy(at, name.data, name.length);
  at += name.length;
  memcpy(at, " (", 2);
  at += 2;
  memcpy(at, why, whyLength);
  at += whyLength;
  *at++ = ')';
  *at = '\0';
  ++unreadable->named;
}

#if !defined(BLURBIT_MSDOS)
// Why an archive that its unpacker was given gave nothing, for /v.
void sayOutcome(const UnpackResult& result, char* why) {
  switch (result.outcome) {
    case kUnpackGaveStatus: {
      strcpy(why, "its unpacker gave status ");
      char digits[12];
      int count = 0;
      unsigned status = static_cast<unsigned>(result.status);
      do
        digits[count++] = static_cast<char>('0' + status % 10);
      while ((status /= 10) != 0 && count < 11);
      char* at = why + strlen(why);
      while (count > 0)
        *at++ = digits[--count];
      *at = '\0';
      return;
    }
    case kUnpackRanTooLong:
      strcpy(why, "its unpacker ran too long");
      return;
    case kUnpackNotRun:
      strcpy(why, "its unpacker could not be started");
      return;
    case kUnpackNoFolder:
      strcpy(why, "no temporary folder for its unpacker");
      return;
    case kUnpackCommandTooLong:
      strcpy(why, "its unpacker's command is too long");
      return;
    case kUnpackRoomLost:
      strcpy(why, "its unpacker kept the memory");
      return;
    default:
      return;
  }
}

// The archive that the built-in reader has no reader for, given to the
// archiver of COMPRESS.CFG that recognises it.  kArchiveNoReader, `why`
// untouched, where none does or its program is not to be had.
int unpackArchive(const ArchiverTable& archivers, const char* path, TextSpan* member,
                  char* why) {
  int handle = openShared(path);
  if (handle < 0)
    return kArchiveNoReader;
  long long size = 0;
  int index = fileSize(path, &size) == 0 ? archiverFor(archivers, handle, size) : -1;
  closeHandle(handle);
  if (index < 0)
    return kArchiveNoReader;
  static Archiver archiver;  // static: the MS-DOS stack is small
  loadArchiver(archivers, index, &archiver);
  if (archiver.unpacker != kUnpackerFound)
    return kArchiveNoReader;  // said once, before any area
  static char text[kMemberBytesMost];
  UnpackResult result = unpackDescription(archiver, path, text, sizeof text);
  if (result.outcome == kUnpackedMember) {
    member->data = text;
    member->length = result.length;
    return kArchiveDescribed;
  }
  if (result.outcome == kUnpackNoMember)
    return kArchiveNoMember;
  sayOutcome(result, why);
  return kArchiveUnreadable;
}
#endif

}  // namespace

void startUnreadable(UnreadableArchives* unreadable) {
  unreadable->count = 0;
  unreadable->named = 0;
  unreadable->names[0] = '\0';
}

bool readArchiveLine(const char* path, TextSpan name, const RunSettings& settings,
                     ArchiveLine* line, UnreadableArchives* unreadable) {
  TextSpan member = {"", 0};
  char why[kArchiveWhySize] = "";
  int answer = readArchiveDescription(path, &member, why);
#if !defined(BLURBIT_MSDOS)
  if (answer == kArchiveNoReader && settings.unpackers)
    answer = unpackArchive(*settings.unpackers, path, &member, why);
#endif
  if (answer == kArchiveUnreadable || answer == kArchiveNoReader) {
    ++unreadable->count;
    why[kArchiveWhySize - 1] = '\0';
    nameUnreadable(unreadable, name, why[0] ? why : "unreadable");
    return false;
  }
  if (answer != kArchiveDescribed)
    return false;
  line->length = dizText(member, codePageTable(settings.codePage), settings.utf8Output,
                         line->text, &line->utf8);
  return line->length > 0;
}
