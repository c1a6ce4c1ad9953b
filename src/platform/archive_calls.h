// The libarchive functions that the archive reader calls, reached through
// one table.  On Linux the library is loaded at the first archive
// (archive_calls-posix.cc): it brings a dozen more libraries with it, and a
// run that reads no archive should start as fast as it did without.  On
// Windows it is linked in statically and the table points at it
// (archive_calls-win32.cc).
#ifndef BLURBIT_PLATFORM_ARCHIVE_CALLS_H_
#define BLURBIT_PLATFORM_ARCHIVE_CALLS_H_

#include <archive.h>
#include <archive_entry.h>

#define BLURBIT_ARCHIVE_CALLS(X)                                                  \
  X(archive_read_new) X(archive_read_free) X(archive_read_support_format_zip)    \
  X(archive_read_support_format_lha) X(archive_read_support_format_rar)           \
  X(archive_read_support_format_rar5) X(archive_read_support_format_7zip)         \
  X(archive_read_support_format_cab) X(archive_read_support_format_tar)           \
  X(archive_read_support_filter_gzip) X(archive_read_support_filter_bzip2)        \
  X(archive_read_support_filter_xz) X(archive_read_support_filter_compress)       \
  X(archive_read_set_options) X(archive_read_open_fd) X(archive_read_next_header) \
  X(archive_read_data_block) X(archive_error_string)                              \
  X(archive_read_has_encrypted_entries) X(archive_format) X(archive_filter_count) \
  X(archive_filter_bytes) X(archive_entry_pathname) X(archive_entry_filetype)     \
  X(archive_entry_hardlink) X(archive_entry_symlink) X(archive_entry_size)        \
  X(archive_entry_size_is_set) X(archive_entry_is_data_encrypted)                 \
  X(archive_entry_is_metadata_encrypted)

struct ArchiveCalls {
#define BLURBIT_ARCHIVE_CALL_FIELD(name) decltype(&::name) name;
  BLURBIT_ARCHIVE_CALLS(BLURBIT_ARCHIVE_CALL_FIELD)
#undef BLURBIT_ARCHIVE_CALL_FIELD
};

/// The table, or nullptr where the library can't be had (not installed).
const ArchiveCalls* archiveCalls();

#endif  // BLURBIT_PLATFORM_ARCHIVE_CALLS_H_
