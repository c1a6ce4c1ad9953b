// The regular files of a directory and the times they were last changed,
// for the Linux host: what a run with /a needs to find the archives that
// no list names.
#ifndef BLURBIT_PLATFORM_FILE_LISTING_POSIX_H_
#define BLURBIT_PLATFORM_FILE_LISTING_POSIX_H_

#include "platform/platform.h"

/// openFileListing, nextListedFile and closeFileListing of platform.h.
int posixOpenFileListing(const char* dosDirectory, DirectoryListing* listing);
int posixNextListedFile(DirectoryListing* listing, char* name);
void posixCloseFileListing(DirectoryListing* listing);
/// markListedName and startListedNames of platform.h.
bool posixMarkListed(const char* dosPath);
void posixStartListedNames();
/// changedAfter of platform.h.
int posixChangedAfter(const char* dosPath, const char* dosOther);

#endif  // BLURBIT_PLATFORM_FILE_LISTING_POSIX_H_
