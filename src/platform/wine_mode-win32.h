// blurbit.exe under Wine, on a Unix file system: the Unix mode of a new
// file, which Wine's security calls can't keep.
#ifndef BLURBIT_PLATFORM_WINE_MODE_WIN32_H_
#define BLURBIT_PLATFORM_WINE_MODE_WIN32_H_

#include <string>

/// True when the program runs under Wine (its ntdll exports
/// wine_get_version), not on Windows.
bool runsUnderWine();

/// Gives the file `to` the Unix permission bits of the file `from` (its
/// target, where `from` is a symbolic link), both names in `directory`.
/// False when that could not be tried or did not end; true once done, and
/// also where the file system keeps no modes (chmod refused there), as the
/// Linux host goes on there too.
bool copyUnixMode(const std::string& directory, const std::string& from, const std::string& to);

#endif  // BLURBIT_PLATFORM_WINE_MODE_WIN32_H_
