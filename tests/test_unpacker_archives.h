// The stored members of ZIP, ARJ and LHA archives, as the tests' unpacker
// finds them on every host (test_unpacker.cc for Linux and Windows,
// test_unpacker-dos.cc for MS-DOS).  Freestanding: the archive is read a
// header at a time through the host's `read`, into a small buffer of its
// own, so that the MS-DOS build reads archives of any size in its one data
// segment.
#ifndef BLURBIT_TESTS_TEST_UNPACKER_ARCHIVES_H_
#define BLURBIT_TESTS_TEST_UNPACKER_ARCHIVES_H_

// The archive, as the host reads it.
struct ArchiveFile {
  // Up to `count` bytes at `offset` into `buffer`: how many were read
  // (fewer at the end of the file), or -1.
  long (*read)(void* context, unsigned long offset, unsigned char* buffer, unsigned count);
  void* context;
};

// Where a member's bytes lie in its archive.
struct StoredMember {
  unsigned long offset;
  unsigned long size;
};

// Finds the first member named `name` that is stored, not packed (ZIP
// method 0, as zip -0 writes it; ARJ method 0, as arj -m0; LHA -lh0-, in
// headers of level 0, 1 or 2), and not encrypted.  Names are compared
// exactly as spelt, as Debian's unzip and arj compare them, or, where
// `matchCase` is false, regardless of the case of ASCII letters, as DOS
// unpackers compare them.  False where there is none, or where the archive
// ends or breaks off before one.
bool findStoredMember(const ArchiveFile& archive, const char* name, bool matchCase,
                      StoredMember* member);

#endif  // BLURBIT_TESTS_TEST_UNPACKER_ARCHIVES_H_
