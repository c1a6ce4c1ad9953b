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

// One file listing is open at a time: where it stands, and the host path
// of its directory, for the files whose kind readdir did not give.
struct FileListing {
  DosFiles files;
  char directory[kHostPathSize];
};
FileListing g_listing;

bool isRegular(const char* name, unsigned char type) {
  if (type == DT_REG)
    return true;
  if (type != DT_LNK && type != DT_UNKNOWN)
    return false;
  char path[kHostPathSize];
  struct stat st;
  return joinHostPath(path, g_listing.directory, name) && stat(path, &st) == 0 &&
         S_ISREG(st.st_mode);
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

// The directory's names come from the index that its existence tests
// read: a list that names every file costs no second reading of it, and
// the names it gave are passed over where the index marks them.
int posixOpenFileListing(const char* dosDirectory, DirectoryListing* listing) {
  (void)listing;
  return dosOpenFiles(dosDirectory, &g_listing.files, g_listing.directory) ? kListingOpen
                                                                           : kListingUnreadable;
}

int posixNextListedFile(DirectoryListing* listing, char* name) {
  (void)listing;
  const char* found;
  unsigned char type;
  while (dosNextFile(&g_listing.files, &found, &type)) {
    size_t length = strlen(found);
    if (length >= static_cast<size_t>(kListedNameSize) ||
        strncmp(found, kTemporaryStem, sizeof kTemporaryStem - 1) == 0)
      continue;
    // A link counts as what it leads to; a FIFO, a socket or a device is
    // no file that a list describes.
    if (!isRegular(found, type))
      continue;
    memcpy(name, found, length + 1);
    return kListedFile;
  }
  return kListingDone;
}

void posixCloseFileListing(DirectoryListing* listing) {
  (void)listing;
  g_listing.files.index = nullptr;
}

bool posixMarkListed(const char* dosPath) {
  return dosMarkListed(dosPath);
}

void posixStartListedNames() {
  dosStartListedNames();
}

int posixChangedAfter(const char* dosPath, const char* dosOther) {
  struct timespec path, other;
  if (!changedAt(dosPath, &path) || !changedAt(dosOther, &other))
    return -1;
  if (path.tv_sec != other.tv_sec)
    return path.tv_sec > other.tv_sec ? 1 : 0;
  return path.tv_nsec > other.tv_nsec ? 1 : 0;
}
