#include "convert/directory_names.h"

#include <string.h>

namespace {

// The batch is gathered as a heap whose top is its greatest name: a name
// below the top takes its place, so that the batch ends as the least names.
bool above(const DirectoryNames& n, int32_t a, int32_t b) {
  return compareNames(n.names[a], n.names[b]) > 0;
}

void siftDown(DirectoryNames* n, int at, int count) {
  for (;;) {
    int child = 2 * at + 1;
    if (child >= count)
      return;
    if (child + 1 < count && above(*n, n->order[child + 1], n->order[child]))
      ++child;
    if (!above(*n, n->order[child], n->order[at]))
      return;
    int32_t swap = n->order[at];
    n->order[at] = n->order[child];
    n->order[child] = swap;
    at = child;
  }
}

void siftUp(DirectoryNames* n, int at) {
  while (at > 0) {
    int parent = (at - 1) / 2;
    if (!above(*n, n->order[at], n->order[parent]))
      return;
    int32_t swap = n->order[at];
    n->order[at] = n->order[parent];
    n->order[parent] = swap;
    at = parent;
  }
}

const char* batchTop(const DirectoryNames& n) {
  return n.names[n.order[0]];
}

void offer(DirectoryNames* n, const char* name, int length) {
  if (n->count < kNameBatch) {
    int32_t slot = n->count;
    memcpy(n->names[slot], name, length + 1);
    n->order[n->count] = slot;
    siftUp(n, n->count++);
    return;
  }
  n->more = true;
  int32_t top = n->order[0];
  if (compareNames(name, n->names[top]) >= 0)
    return;
  memcpy(n->names[top], name, length + 1);
  siftDown(n, 0, n->count);
}

// The heap into ascending order, in place.
void sortBatch(DirectoryNames* n) {
  for (int end = n->count - 1; end > 0; --end) {
    int32_t swap = n->order[0];
    n->order[0] = n->order[end];
    n->order[end] = swap;
    siftDown(n, 0, end);
  }
}

}  // namespace

int compareNames(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (; *x && *x == *y; ++x, ++y) {
  }
  return *x < *y ? -1 : *x > *y ? 1 : 0;
}

void startDirectoryNames(DirectoryNames* names) {
  names->count = 0;
  names->after[0] = '\0';
  names->started = false;
  names->more = true;
}

bool nextNameBatch(const char* directory, NameWanted wanted, void* context,
                   DirectoryNames* names) {
  if (names->started) {
    if (!names->more || names->count == 0) {
      names->count = 0;
      return true;
    }
    strcpy(names->after, batchName(*names, names->count - 1));
  }
  names->started = true;
  names->count = 0;
  names->more = false;
  DirectoryListing listing;
  if (openFileListing(directory, &listing) != kListingOpen)
    return false;
  static char name[kListedNameSize];  // Static: the MS-DOS stack is small.
  while (nextListedFile(&listing, name) == kListedFile) {
    int length = static_cast<int>(strlen(name));
    if (length >= kPathSize || (names->after[0] && compareNames(name, names->after) <= 0))
      continue;
    // A full batch takes no name above its greatest: such a name is left
    // for a later batch (which tests whether the caller wants it) untested.
    if (names->count == kNameBatch && compareNames(name, batchTop(*names)) >= 0) {
      names->more = true;
      continue;
    }
    if (!wanted(name, length, context))
      continue;
    offer(names, name, length);
  }
  closeFileListing(&listing);
  sortBatch(names);
  return true;
}
