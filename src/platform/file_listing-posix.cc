#include "platform/file_listing-posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/dos_view-posix.h"

namespace {

// What the run writes beside DESCRIPT.ION while it is written
// (host-posix.cc): never a file that an area holds.
const char kTemporaryStem[] = ".blurbit-";

DIR*& directoryOf(DirectoryListing* listing) {
  static_assert(sizeof(DIR*) <= sizeof listing->state, "a listing's state is too small");
  return *reinterpret_cast<DIR**>(listing->state);
}

bool isDots(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The time of the last change of what `dosPath` names, links followed.
bool changedAt(const char* dosPath, struct timespec* when) {
  ResolvedPath where = resolveDosPath(dosPath);
  struct stat st;
  if (!where.valid || !where.found || stat(where.full(), &st) != 0)
    return false;
  *when = st.st_mtim;
  return true;
}

}  // namespace

int posixOpenFileListing(const char* dosDirectory, DirectoryListing* listing) {
  directoryOf(listing) = nullptr;
  ResolvedPath where = resolveDosPath(dosDirectory);
  if (!where.valid || !where.found)
    return kListingUnreadable;
  DIR* directory = opendir(where.full());
  if (!directory)
    return kListingUnreadable;
  directoryOf(listing) = directory;
  return kListingOpen;
}

int posixNextListedFile(DirectoryListing* listing, char* name) {
  DIR* directory = directoryOf(listing);
  if (!directory)
    return kListingDone;
  while (struct dirent* entry = readdir(directory)) {
    const char* found = entry->d_name;
    size_t length = strlen(found);
    if (isDots(found) || length >= static_cast<size_t>(kListedNameSize) ||
        strncmp(found, kTemporaryStem, sizeof kTemporaryStem - 1) == 0)
      continue;
    // A link counts as what it leads to; a FIFO, a socket or a device is
    // no file that a list describes.
    struct stat st;
    if (entry->d_type != DT_REG &&
        (fstatat(dirfd(directory), found, &st, 0) != 0 || !S_ISREG(st.st_mode)))
      continue;
    memcpy(name, found, length + 1);
    return kListedFile;
  }
  return kListingDone;
}

void posixCloseFileListing(DirectoryListing* listing) {
  DIR* directory = directoryOf(listing);
  if (directory)
    closedir(directory);
  directoryOf(listing) = nullptr;
}

int posixChangedAfter(const char* dosPath, const char* dosOther) {
  struct timespec path, other;
  if (!changedAt(dosPath, &path) || !changedAt(dosOther, &other))
    return -1;
  if (path.tv_sec != other.tv_sec)
    return path.tv_sec > other.tv_sec ? 1 : 0;
  return path.tv_nsec > other.tv_nsec ? 1 : 0;
}
