// Reading an archive's description member with libarchive, for the hosts
// that have it (Linux, Windows).  Each host opens the file its own way,
// checks that it is a regular file, and hands over a C library descriptor.
#ifndef BLURBIT_PLATFORM_ARCHIVE_READER_LIBARCHIVE_H_
#define BLURBIT_PLATFORM_ARCHIVE_READER_LIBARCHIVE_H_

#include "platform/platform.h"

/// The most members walked, and bytes unpacked on the way, before the
/// description is given up: an upload may be built to make the search
/// endless.
const long kArchiveMostMembers = 65536;
const long long kArchiveMostUnpacked = 64LL << 20;

/// The description member of the archive open on `fd`, positioned at its
/// start, whose first bytes (`length` of them, at most kArchiveHeadSize)
/// are `head`: readArchiveDescription's answers (platform.h).  The text
/// lies in this module's buffer until the next call.  `fd` stays open.
int readArchiveOnDescriptor(int fd, const unsigned char* head, int length, TextSpan* text,
                            char* why);

#endif  // BLURBIT_PLATFORM_ARCHIVE_READER_LIBARCHIVE_H_
