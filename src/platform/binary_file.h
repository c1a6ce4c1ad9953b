// Files read as raw bytes, with positioning: how AREA.DAT is read.
#ifndef BLURBIT_PLATFORM_BINARY_FILE_H_
#define BLURBIT_PLATFORM_BINARY_FILE_H_

/// Opens a file read-only, untranslated, denying other programs nothing.
/// A handle, or -1.
int openShared(const char* path);
/// Count read: n, fewer near the end, 0 at the end, -1 on error.
long readBytes(int handle, void* buffer, long n);
/// Positions at `offset` bytes from the start.  0 on success.
int seekTo(int handle, unsigned long offset);
/// 1 at or past the end, 0 if not (always 0 for a device), -1 on error.
int handleAtEnd(int handle);
/// True for a regular file; false for a device, a pipe or a directory.
bool handleIsFile(int handle);
void closeHandle(int handle);

#endif  // BLURBIT_PLATFORM_BINARY_FILE_H_
