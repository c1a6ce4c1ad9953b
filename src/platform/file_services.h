// Operations on DOS paths: the current directory, the existence test,
// attributes, sizes and deletion.
#ifndef BLURBIT_PLATFORM_FILE_SERVICES_H_
#define BLURBIT_PLATFORM_FILE_SERVICES_H_

/// Longest DOS path that the program handles, without its terminator.
const int kMaxPath = 79;

/// Fills `buffer` (room for 80) with the current drive and directory:
/// "C:\BBS\FILES", or "C:\" at the root.  0 on success; otherwise non-zero
/// and the buffer is unchanged.
int currentDirectory(char* buffer);
/// True for an existing file or directory, whatever its attributes.
bool pathExists(const char* path);
/// Attributes become hidden alone.  0 on success, else non-zero.
int setHidden(const char* path);
/// Size in bytes, hidden files found too.  0 on success, else non-zero.
int fileSize(const char* path, long long* size);
/// Removes the file.  0 on success, else non-zero.
int deleteFile(const char* path);

#endif  // BLURBIT_PLATFORM_FILE_SERVICES_H_
