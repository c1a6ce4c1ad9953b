#include "platform/dos_view-posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- Memory and text ---------------------------------------------------------

// Without memory the run can't go on: it stops as a failed allocation
// always has.
void* allocate(size_t size) {
  void* block = malloc(size ? size : 1);
  if (!block)
    abort();
  return block;
}

void* reallocate(void* block, size_t size) {
  block = realloc(block, size ? size : 1);
  if (!block)
    abort();
  return block;
}

char* copyText(const char* text) {
  size_t length = strlen(text);
  char* copy = static_cast<char*>(allocate(length + 1));
  memcpy(copy, text, length + 1);
  return copy;
}

// `length` characters of `text` into `out`, a buffer of `size`.  False,
// `out` unchanged, when they don't fit.
bool setText(char* out, size_t size, const char* text, size_t length) {
  if (length >= size)
    return false;
  memmove(out, text, length);
  out[length] = '\0';
  return true;
}

struct Drive {
  bool present;
  char* root;  // host path of the drive's root
};

// One directory's names, read once.  The names lie end to end in one block
// of text, and an open-addressed table finds them by the hash of their
// folded (lower-case) spelling: a list of 100,000 names costs one probe per
// line, not a scan.  Names that differ only in case are chained in byte
// order, so that the head of a chain is the entry a case-blind lookup takes.
struct DirectoryIndex {
  struct Entry {
    uint32_t offset;   // of the name in `text`
    uint32_t length;
    uint32_t hash;     // of the folded spelling
    int32_t next;      // next entry of the same folded spelling, or -1
    bool removed;      // deleted by this program since the directory was read
    bool directory;    // a directory itself, not a symbolic link to one
    unsigned char type;  // the d_type readdir gave, DT_UNKNOWN for a name added
    bool listed;       // a list named it, in the area of `marksOf`
  };
  char* text;
  size_t textLength;
  size_t textRoom;
  Entry* entries;
  size_t count;
  size_t room;
  int32_t* slots;     // the head entry of a chain, or -1 for none
  size_t slotCount;   // a power of two, or 0
  size_t chains;      // slots in use
  uint32_t marksOf;   // the area whose lists set the entries' `listed`
};

void freeIndex(DirectoryIndex* index) {
  if (!index)
    return;
  free(index->text);
  free(index->entries);
  free(index->slots);
  free(index);
}

// Folding by table: every name of a directory, and every name looked up,
// is folded and hashed byte by byte.
struct FoldTable {
  unsigned char lower[256];
  FoldTable() {
    for (int c = 0; c < 256; ++c)
      lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
};
const FoldTable kFold;

char foldChar(char c) {
  return static_cast<char>(kFold.lower[static_cast<unsigned char>(c)]);
}

uint32_t foldedHash(const char* name, size_t length) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < length; ++i)
    hash = (hash ^ static_cast<unsigned char>(foldChar(name[i]))) * 16777619u;
  return hash;
}

bool sameFolded(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (foldChar(a[i]) != foldChar(b[i]))
      return false;
  return true;
}

const char* nameOf(const DirectoryIndex& index, const DirectoryIndex::Entry& entry) {
  return index.text + entry.offset;
}

// The slot of the chain for `name`'s folded spelling, or of the empty slot
// where that chain would go.
size_t slotFor(const DirectoryIndex& index, const char* name, size_t length, uint32_t hash) {
  size_t mask = index.slotCount - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    int32_t head = index.slots[slot];
    if (head < 0)
      return slot;
    const DirectoryIndex::Entry& entry = index.entries[head];
    if (entry.hash == hash && entry.length == length &&
        sameFolded(nameOf(index, entry), name, length))
      return slot;
  }
}

// Byte order, as strcmp gives it.
bool before(const DirectoryIndex& index, const DirectoryIndex::Entry& a,
            const DirectoryIndex::Entry& b) {
  size_t common = a.length < b.length ? a.length : b.length;
  int order = memcmp(nameOf(index, a), nameOf(index, b), common);
  return order != 0 ? order < 0 : a.length < b.length;
}

// Rehashes the chains into a table of `size` slots, a power of two.
void growSlots(DirectoryIndex& index, size_t size) {
  int32_t* old = index.slots;
  size_t oldCount = index.slotCount;
  index.slots = static_cast<int32_t*>(allocate(size * sizeof(int32_t)));
  index.slotCount = size;
  for (size_t i = 0; i < size; ++i)
    index.slots[i] = -1;
  size_t mask = size - 1;
  for (size_t i = 0; i < oldCount; ++i) {
    int32_t head = old[i];
    if (head < 0)
      continue;
    size_t slot = index.entries[head].hash & mask;
    while (index.slots[slot] >= 0)
      slot = (slot + 1) & mask;
    index.slots[slot] = head;
  }
  free(old);
}

// Keeps a name in the index's text; it is found once linkName() has run.
int32_t appendName(DirectoryIndex& index, const char* name, size_t length, unsigned char type,
                   bool directory) {
  if (index.textLength + length + 1 > index.textRoom) {
    size_t room = index.textRoom ? index.textRoom * 2 : 4096;
    while (room < index.textLength + length + 1)
      room *= 2;
    index.text = static_cast<char*>(reallocate(index.text, room));
    index.textRoom = room;
  }
  if (index.count == index.room) {
    index.room = index.room ? index.room * 2 : 64;
    index.entries = static_cast<DirectoryIndex::Entry*>(
        reallocate(index.entries, index.room * sizeof(DirectoryIndex::Entry)));
  }
  DirectoryIndex::Entry& entry = index.entries[index.count];
  entry.offset = static_cast<uint32_t>(index.textLength);
  entry.length = static_cast<uint32_t>(length);
  entry.hash = foldedHash(name, length);
  entry.next = -1;
  entry.removed = false;
  entry.directory = directory;
  entry.type = type;
  entry.listed = false;
  memcpy(index.text + index.textLength, name, length);
  index.text[index.textLength + length] = '\0';
  index.textLength += length + 1;
  return static_cast<int32_t>(index.count++);
}

// Puts entry `number` in the chain of its folded spelling, in byte order.
// The table must have a free slot.
void linkName(DirectoryIndex& index, int32_t number) {
  const DirectoryIndex::Entry& entry = index.entries[number];
  size_t slot = slotFor(index, nameOf(index, entry), entry.length, entry.hash);
  int32_t* link = &index.slots[slot];
  if (*link < 0)
    ++index.chains;
  while (*link >= 0 && before(index, index.entries[*link], index.entries[number]))
    link = &index.entries[*link].next;
  index.entries[number].next = *link;
  *link = number;
}

// Adds a name that the directory has come to hold: a file that this
// program wrote.
void addName(DirectoryIndex& index, const char* name, size_t length) {
  if ((index.chains + 1) * 2 > index.slotCount)
    growSlots(index, index.slotCount == 0 ? 16 : index.slotCount * 2);
  linkName(index, appendName(index, name, length, DT_UNKNOWN, false));
}

// True when the entry is a directory itself.  A symbolic link to one is
// not: a walk down the tree that entered it could leave the tree, or walk
// a part of it twice.
bool isRealDirectory(DIR* dir, const struct dirent* entry) {
  if (entry->d_type != DT_UNKNOWN)
    return entry->d_type == DT_DIR;
  struct stat st;
  return fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

// The names that the open directory `dir` holds; closes it.  nullptr when
// it is nullptr.
DirectoryIndex* readNames(DIR* dir) {
  if (!dir)
    return nullptr;
  DirectoryIndex* index = static_cast<DirectoryIndex*>(allocate(sizeof(DirectoryIndex)));
  memset(index, 0, sizeof *index);
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
      continue;
    appendName(*index, name, strlen(name), entry->d_type, isRealDirectory(dir, entry));
  }
  closedir(dir);
  // A table at most half full, sized once.
  size_t size = 16;
  while (size < index->count * 2)
    size *= 2;
  growSlots(*index, size);
  for (size_t i = 0; i < index->count; ++i)
    linkName(*index, static_cast<int32_t>(i));
  return index;
}

// The names of `directory`, or nullptr when it can't be read.
DirectoryIndex* readDirectory(const char* directory) {
  return readNames(opendir(directory));
}

// ---- The directories read, by host path --------------------------------------

struct IndexRecord {
  char* directory;
  uint32_t hash;
  DirectoryIndex* index;  // nullptr for a directory that could not be read
  IndexRecord* next;
  // While a walk lists its subdirectories: their entries in byte order of
  // their names, and the listing that was open when this one was opened.
  int32_t* subdirectories;
  size_t subdirectoryCount;
  bool listed;
  IndexRecord* listedAbove;
};

struct IndexTable {
  IndexRecord** buckets;
  size_t bucketCount;  // a power of two, or 0
  size_t count;
};

uint32_t pathHash(const char* path) {
  uint32_t hash = 2166136261u;
  for (; *path; ++path)
    hash = (hash ^ static_cast<unsigned char>(*path)) * 16777619u;
  return hash;
}

IndexRecord* findRecord(const IndexTable& table, const char* directory) {
  if (table.bucketCount == 0)
    return nullptr;
  uint32_t hash = pathHash(directory);
  for (IndexRecord* r = table.buckets[hash & (table.bucketCount - 1)]; r; r = r->next)
    if (r->hash == hash && strcmp(r->directory, directory) == 0)
      return r;
  return nullptr;
}

void addRecord(IndexTable& table, const char* directory, DirectoryIndex* index) {
  if (table.count + 1 > table.bucketCount) {
    size_t size = table.bucketCount ? table.bucketCount * 2 : 16;
    IndexRecord** buckets = static_cast<IndexRecord**>(allocate(size * sizeof(IndexRecord*)));
    for (size_t i = 0; i < size; ++i)
      buckets[i] = nullptr;
    for (size_t i = 0; i < table.bucketCount; ++i) {
      for (IndexRecord* r = table.buckets[i]; r;) {
        IndexRecord* next = r->next;
        r->next = buckets[r->hash & (size - 1)];
        buckets[r->hash & (size - 1)] = r;
        r = next;
      }
    }
    free(table.buckets);
    table.buckets = buckets;
    table.bucketCount = size;
  }
  IndexRecord* record = static_cast<IndexRecord*>(allocate(sizeof(IndexRecord)));
  record->directory = copyText(directory);
  record->hash = pathHash(directory);
  record->index = index;
  record->subdirectories = nullptr;
  record->subdirectoryCount = 0;
  record->listed = false;
  record->listedAbove = nullptr;
  record->next = table.buckets[record->hash & (table.bucketCount - 1)];
  table.buckets[record->hash & (table.bucketCount - 1)] = record;
  ++table.count;
}

// Drops every record for which `keep` is false.
void dropRecords(IndexTable& table, bool (*keep)(const char* directory)) {
  for (size_t i = 0; i < table.bucketCount; ++i) {
    IndexRecord** link = &table.buckets[i];
    while (IndexRecord* r = *link) {
      if (keep && keep(r->directory)) {
        link = &r->next;
        continue;
      }
      *link = r->next;
      freeIndex(r->index);
      free(r->subdirectories);
      free(r->directory);
      free(r);
      --table.count;
    }
  }
}

// ---- The view ------------------------------------------------------------------

// Where the directory part of a DOS path leads.
struct DirectoryWalk {
  bool valid;     // its start could be mapped (drive known...)
  bool found;     // every directory on the way exists
  char directory[kHostPathSize];  // host path of the last one
};

struct DosView {
  bool drivesLoaded;
  Drive drives[26];
  bool cwdLoaded;
  char* cwd;  // nullptr when it could not be read
  IndexTable indexes;
  // A list names one file after another in the same directory: the last
  // directory part resolved, and the last index looked in, are kept.
  bool walkKnown;
  char walkKey[kHostPathSize];  // the DOS text of the directory part
  size_t walkKeyLength;
  DirectoryWalk walk;
  bool lastKnown;
  char lastDirectory[kHostPathSize];
  DirectoryIndex* lastIndex;
  // The deepest directory whose listing is open: it and the directories
  // above it are kept from one area to the next, so that a walk reads
  // each of them once.
  IndexRecord* deepestListed;
  // The area whose lists' names are marked now: a mark of another is void.
  uint32_t listedArea;
  // The chain that the last lookup found: a list's name is marked right
  // after its existence test, which need not be probed for again.
  DirectoryIndex* lastChainIndex;  // nullptr when the last lookup used none
  int32_t lastChain;
};

// Zero at the start; never freed at the exit, which would cost a
// noticeable part of the run for a large directory.
DosView g_view;

void forgetPaths() {
  g_view.lastChainIndex = nullptr;
  g_view.walkKnown = false;
  g_view.lastKnown = false;
  g_view.lastIndex = nullptr;
}

void loadDrives() {
  DosView& v = g_view;
  if (v.drivesLoaded)
    return;
  v.drivesLoaded = true;
  char devices[kHostPathSize] = "";
  const char* wine = getenv("WINEPREFIX");
  const char* home = getenv("HOME");
  const char* prefix = wine && *wine ? wine : home && *home ? home : nullptr;
  const char* below = wine && *wine ? "/dosdevices" : "/.wine/dosdevices";
  if (prefix && strlen(prefix) + strlen(below) < sizeof devices) {
    strcpy(devices, prefix);
    strcat(devices, below);
  }
  DIR* dir = devices[0] ? opendir(devices) : nullptr;
  if (!dir) {
    v.drives['Z' - 'A'].present = true;
    v.drives['Z' - 'A'].root = copyText("/");
    return;
  }
  // The folder is read once: "c:" and "C:" both name drive C, the lower
  // case first, as Wine takes them.
  bool lowerCase[26] = {};
  size_t length = strlen(devices);
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    char letter = name[0];
    bool lower = letter >= 'a' && letter <= 'z';
    if (!(lower || (letter >= 'A' && letter <= 'Z')) || name[1] != ':' || name[2] != '\0' ||
        length + 4 > sizeof devices)
      continue;
    int i = lower ? letter - 'a' : letter - 'A';
    if (v.drives[i].present && (lowerCase[i] || !lower))
      continue;
    char root[kHostPathSize];
    memcpy(root, devices, length);
    root[length] = '/';
    memcpy(root + length + 1, name, 3);
    free(v.drives[i].root);
    v.drives[i].present = true;
    v.drives[i].root = copyText(root);
    lowerCase[i] = lower;
  }
  closedir(dir);
}

// The working directory, or "" when it can't be read.
const char* workingDirectory() {
  DosView& v = g_view;
  if (!v.cwdLoaded) {
    v.cwdLoaded = true;
    v.cwd = getcwd(nullptr, 0);
  }
  return v.cwd ? v.cwd : "";
}

DirectoryIndex* indexOf(const char* directory) {
  DosView& v = g_view;
  if (v.lastKnown && strcmp(v.lastDirectory, directory) == 0)
    return v.lastIndex;
  DirectoryIndex* result;
  if (IndexRecord* record = findRecord(v.indexes, directory)) {
    result = record->index;
  } else {
    result = readDirectory(directory);
    addRecord(v.indexes, directory, result);
  }
  v.lastKnown = setText(v.lastDirectory, sizeof v.lastDirectory, directory, strlen(directory));
  v.lastIndex = result;
  return result;
}

// The chain of `name`'s folded spelling: its head entry, or -1.
int32_t chainOf(const DirectoryIndex& index, const char* name, size_t length) {
  if (index.slotCount == 0)
    return -1;
  uint32_t hash = foldedHash(name, length);
  return index.slots[slotFor(index, name, length, hash)];
}

bool isExactly(const DirectoryIndex& index, const DirectoryIndex::Entry& entry, const char* name,
               size_t length) {
  return entry.length == length && memcmp(nameOf(index, entry), name, length) == 0;
}

// True when `name` (`length` characters) can be found by its own spelling
// under `directory`, asked of the system itself.
bool existsAsSpelt(const char* directory, const char* name, size_t length, bool follow) {
  char leaf[kHostNameSize];
  char path[kHostPathSize];
  struct stat st;
  return setText(leaf, sizeof leaf, name, length) && joinHostPath(path, directory, leaf) &&
         (follow ? stat(path, &st) : lstat(path, &st)) == 0;
}

// Finds `name` (`length` characters) in `directory`: the exact spelling,
// else the first match regardless of case.  When found, `actual` (room for
// kHostNameSize, or nullptr) holds the name on disk; otherwise the name as
// spelt.
bool lookUp(const char* directory, const char* name, size_t length, char* actual) {
  g_view.lastChainIndex = nullptr;
  if (actual && !setText(actual, kHostNameSize, name, length))
    return false;  // no name on the host is this long
  if (length <= 2 && ((length == 1 && name[0] == '.') ||
                      (length == 2 && name[0] == '.' && name[1] == '.')))
    return existsAsSpelt(directory, name, length, true);
  DirectoryIndex* index = indexOf(directory);
  if (!index) {
    // Unreadable (search permission only): the exact spelling can still be
    // tried.
    return existsAsSpelt(directory, name, length, false);
  }
  int32_t first = -1;
  int32_t chain = chainOf(*index, name, length);
  g_view.lastChainIndex = index;
  g_view.lastChain = chain;
  for (int32_t e = chain; e >= 0; e = index->entries[e].next) {
    const DirectoryIndex::Entry& entry = index->entries[e];
    if (entry.removed)
      continue;
    if (isExactly(*index, entry, name, length))
      return true;
    if (first < 0)
      first = e;
  }
  if (first < 0)
    return false;
  if (actual)
    memcpy(actual, nameOf(*index, index->entries[first]), length);
  return true;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

bool joinHostPath(char* out, const char* directory, const char* name) {
  size_t directoryLength = strlen(directory);
  size_t nameLength = strlen(name);
  bool slash = directoryLength == 0 || directory[directoryLength - 1] != '/';
  size_t length = directoryLength + (slash ? 1 : 0) + nameLength;
  if (length >= static_cast<size_t>(kHostPathSize))
    return false;
  memmove(out, directory, directoryLength);
  if (slash)
    out[directoryLength] = '/';
  memcpy(out + directoryLength + (slash ? 1 : 0), name, nameLength);
  out[length] = '\0';
  return true;
}

namespace {

// The drive that holds the working directory: the deepest drive root above
// it (matched by device and inode; on a tie the lowest letter), and in
// `below` (room for kHostPathSize) the host path below that root.  -1 when
// no drive holds it.
int currentDrive(char* below) {
  loadDrives();
  const char* cwd = workingDirectory();
  if (cwd[0] != '/')
    return -1;
  DosView& v = g_view;
  struct stat roots[26];
  bool usable[26];
  for (int i = 0; i < 26; ++i)
    usable[i] = v.drives[i].present && stat(v.drives[i].root, &roots[i]) == 0;

  // Walk from the working directory up to "/", deepest first.
  char ancestor[kHostPathSize];
  if (!setText(ancestor, sizeof ancestor, cwd, strlen(cwd)))
    return -1;
  while (true) {
    bool atRoot = strcmp(ancestor, "/") == 0;
    struct stat st;
    if (stat(ancestor, &st) == 0) {
      for (int i = 0; i < 26; ++i) {
        if (!usable[i] || roots[i].st_dev != st.st_dev || roots[i].st_ino != st.st_ino)
          continue;
        const char* rest = cwd + (atRoot ? 1 : strlen(ancestor));
        while (*rest == '/')
          ++rest;
        strcpy(below, rest);
        return i;
      }
    }
    if (atRoot)
      return -1;
    char* slash = strrchr(ancestor, '/');
    if (slash == ancestor)
      ancestor[1] = '\0';
    else
      *slash = '\0';
  }
}

// True for "." and "..", which the walk takes as names of no entry.
bool isDots(const char* name, size_t length) {
  return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

// ".." from the host directory `current`: its parent, by the text of the
// path (as MS-DOS and Wine take it, not where a link leads), but never
// above `*floor` characters, the root of the drive.  A relative path's
// drive is the working directory's, found here when first needed.
void climb(char* current, long* floor) {
  if (*floor < 0) {
    // The working directory is the drive's root followed by "/below".
    char below[kHostPathSize];
    long cwd = static_cast<long>(strlen(workingDirectory()));
    long rest = currentDrive(below) >= 0 ? static_cast<long>(strlen(below)) : -1;
    *floor = rest < 0 ? 1 : rest == 0 ? cwd : cwd - rest - 1;
    if (*floor < 1)
      *floor = 1;
  }
  long length = static_cast<long>(strlen(current));
  while (length > 1 && current[length - 1] == '/')
    --length;
  if (length <= *floor)
    return;
  long slash = length - 1;
  while (slash > 0 && current[slash] != '/')
    --slash;
  long cut = slash == 0 ? 1 : slash;
  if (cut < *floor)
    cut = *floor;
  current[cut] = '\0';
}

// Follows the start of `dosPath` (a drive, the root, or the working
// directory) and the names before `end`.  The last answer is kept: the
// lines of a list all ask for the same directory.
const DirectoryWalk& walkTo(const char* dosPath, const char* end) {
  DosView& v = g_view;
  size_t keyLength = static_cast<size_t>(end - dosPath);
  if (v.walkKnown && v.walkKeyLength == keyLength && memcmp(v.walkKey, dosPath, keyLength) == 0)
    return v.walk;

  v.walkKnown = false;
  DirectoryWalk& walk = v.walk;
  walk.valid = false;
  walk.found = false;
  walk.directory[0] = '\0';
  const char* rest = dosPath;
  char* current = walk.directory;
  char letter = dosPath[0];
  if (letter >= 'a' && letter <= 'z')
    letter = static_cast<char>(letter - 'a' + 'A');
  bool mapped = true;
  // How far ".." may climb: to the root of the path's drive, never above
  // it, as on MS-DOS and Wine.  -1 until a relative path needs it.
  long floor = -1;
  if (dosPath[0] == '\0') {
    mapped = false;  // an empty name names nothing, as on MS-DOS
  } else if (letter >= 'A' && letter <= 'Z' && dosPath[1] == ':') {
    loadDrives();
    const Drive& drive = v.drives[letter - 'A'];
    mapped = drive.present && setText(current, kHostPathSize, drive.root, strlen(drive.root));
    floor = static_cast<long>(strlen(current));
    rest = dosPath + 2;
  } else if (dosPath[0] == '/') {
    strcpy(current, "/");  // a host path
    floor = 1;
  } else if (dosPath[0] == '\\') {
    // The root of the current drive, as MS-DOS and Wine read it; "/" when
    // the working directory lies on no drive.
    char below[kHostPathSize];
    int drive = currentDrive(below);
    const char* root = drive >= 0 ? v.drives[drive].root : "/";
    mapped = setText(current, kHostPathSize, root, strlen(root));
    floor = static_cast<long>(strlen(current));
  } else {
    const char* cwd = workingDirectory();
    mapped = cwd[0] != '\0' && setText(current, kHostPathSize, cwd, strlen(cwd));
  }

  if (mapped) {
    // Empty names ("a\\b", a final "\") are passed over.
    bool found = true;
    for (const char* p = rest; p < end && mapped;) {
      while (p < end && isSeparator(*p))
        ++p;
      const char* start = p;
      while (p < end && !isSeparator(*p))
        ++p;
      if (p == start)
        continue;
      size_t length = static_cast<size_t>(p - start);
      if (isDots(start, length)) {
        if (length == 2)
          climb(current, &floor);
        continue;
      }
      // A name too long for the host, or a path that outgrows the room,
      // maps to nothing.
      char actual[kHostNameSize];
      if (!setText(actual, sizeof actual, start, length)) {
        mapped = false;
        break;
      }
      if (found)
        found = lookUp(current, start, length, actual);
      mapped = joinHostPath(current, current, actual);
    }
    walk.valid = mapped;
    walk.found = found;
  }
  if (!walk.valid)
    walk.directory[0] = '\0';
  v.walkKnown = setText(v.walkKey, sizeof v.walkKey, dosPath, keyLength);
  v.walkKeyLength = keyLength;
  return walk;
}

// Finds where the last name of `dosPath` lies, after which only separators
// may follow: [*start, *end), empty when the path has no name at all; and
// follows the path to the directory that holds that name.
const DirectoryWalk& walkToLastName(const char* dosPath, const char** start, const char** end) {
  const char* rest = dosPath;
  if (((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z')) &&
      dosPath[1] == ':')
    rest = dosPath + 2;
  const char* lastEnd = rest + strlen(rest);
  while (lastEnd > rest && isSeparator(lastEnd[-1]))
    --lastEnd;
  const char* lastStart = lastEnd;
  while (lastStart > rest && !isSeparator(lastStart[-1]))
    --lastStart;
  // "C:\AREA\.." names the directory it leads to, not an entry "..".
  if (isDots(lastStart, static_cast<size_t>(lastEnd - lastStart)))
    lastStart = lastEnd = rest + strlen(rest);
  *start = lastStart;
  *end = lastEnd;
  return walkTo(dosPath, lastStart);
}

}  // namespace

ResolvedPath resolveDosPath(const char* dosPath) {
  ResolvedPath result;
  const char* lastStart;
  const char* lastEnd;
  const DirectoryWalk& walk = walkToLastName(dosPath, &lastStart, &lastEnd);
  if (!walk.valid)
    return result;
  strcpy(result.directory, walk.directory);
  if (lastStart == lastEnd) {
    struct stat st;
    result.found = stat(result.directory, &st) == 0;
    strcpy(result.path, result.directory);
    result.valid = true;
    return result;
  }
  size_t length = static_cast<size_t>(lastEnd - lastStart);
  if (walk.found)
    result.found = lookUp(result.directory, lastStart, length, result.leaf);
  else
    setText(result.leaf, sizeof result.leaf, lastStart, length);
  // A name too long for the host, or a path that outgrows the room, maps
  // to nothing.
  result.valid = result.leaf[0] != '\0' && joinHostPath(result.path, result.directory, result.leaf);
  if (!result.valid)
    result.found = false;
  return result;
}

bool dosPathExists(const char* dosPath) {
  const char* lastStart;
  const char* lastEnd;
  const DirectoryWalk& walk = walkToLastName(dosPath, &lastStart, &lastEnd);
  if (!walk.valid)
    return false;
  if (lastStart == lastEnd) {
    struct stat st;
    return stat(walk.directory, &st) == 0;
  }
  return walk.found &&
         lookUp(walk.directory, lastStart, static_cast<size_t>(lastEnd - lastStart), nullptr);
}

bool dosPathSpelling(const char* dosPath, char* leaf) {
  const char* lastStart;
  const char* lastEnd;
  const DirectoryWalk& walk = walkToLastName(dosPath, &lastStart, &lastEnd);
  size_t length = static_cast<size_t>(lastEnd - lastStart);
  if (!setText(leaf, kHostNameSize, lastStart, length))
    return false;  // no name on the host is this long
  if (!walk.valid)
    return false;
  if (lastStart == lastEnd) {
    struct stat st;
    return stat(walk.directory, &st) == 0;
  }
  return walk.found && lookUp(walk.directory, lastStart, length, leaf);
}

bool dosOtherSpelling(const char* dosPath, char* leaf) {
  const char* lastStart;
  const char* lastEnd;
  const DirectoryWalk& walk = walkToLastName(dosPath, &lastStart, &lastEnd);
  size_t length = static_cast<size_t>(lastEnd - lastStart);
  if (!walk.valid || !walk.found || length == 0 || length >= static_cast<size_t>(kHostNameSize))
    return false;
  const DirectoryIndex* index = indexOf(walk.directory);
  if (!index)
    return false;
  for (int32_t e = chainOf(*index, lastStart, length); e >= 0; e = index->entries[e].next) {
    const DirectoryIndex::Entry& entry = index->entries[e];
    if (entry.removed || isExactly(*index, entry, lastStart, length))
      continue;
    memcpy(leaf, nameOf(*index, entry), length);
    leaf[length] = '\0';
    return true;
  }
  return false;
}

int dosCurrentDirectory(char* buffer, int size) {
  char below[kHostPathSize];
  int drive = currentDrive(below);
  if (drive < 0)
    return 1;
  size_t length = 3 + strlen(below);
  if (length >= static_cast<size_t>(size))
    return 1;
  buffer[0] = static_cast<char>('A' + drive);
  buffer[1] = ':';
  buffer[2] = '\\';
  for (size_t i = 3; i <= length; ++i)
    buffer[i] = below[i - 3] == '/' ? '\\' : below[i - 3];
  return 0;
}

namespace {

// The index of `directory` if it has been read, after forgetting the last
// walk, since the program is about to change what it saw.
DirectoryIndex* indexToChange(const char* directory) {
  forgetPaths();
  IndexRecord* record = findRecord(g_view.indexes, directory);
  return record ? record->index : nullptr;
}

bool isDriveRoot(const char* directory) {
  for (const Drive& d : g_view.drives)
    if (d.present && strcmp(d.root, directory) == 0)
      return true;
  return false;
}

// True for the deepest directory that a walk lists and for every directory
// above it: the walk comes back to them.
bool isOnListedPath(const char* directory) {
  const IndexRecord* deepest = g_view.deepestListed;
  if (!deepest)
    return false;
  const char* below = deepest->directory;
  size_t length = strlen(directory);
  if (strncmp(below, directory, length) != 0)
    return false;
  return below[length] == '\0' || below[length] == '/' ||
         (length > 0 && directory[length - 1] == '/');
}

bool keptAfterArea(const char* directory) {
  return isDriveRoot(directory) || isOnListedPath(directory);
}

// The index being sorted by sortSubdirectories.
const DirectoryIndex* g_sorting;

int byName(const void* a, const void* b) {
  const DirectoryIndex::Entry& x = g_sorting->entries[*static_cast<const int32_t*>(a)];
  const DirectoryIndex::Entry& y = g_sorting->entries[*static_cast<const int32_t*>(b)];
  return before(*g_sorting, x, y) ? -1 : before(*g_sorting, y, x) ? 1 : 0;
}

// The entries of the subdirectories, in byte order of their names.
void sortSubdirectories(IndexRecord& record) {
  const DirectoryIndex& index = *record.index;
  size_t count = 0;
  for (size_t i = 0; i < index.count; ++i)
    if (index.entries[i].directory)
      ++count;
  record.subdirectories = static_cast<int32_t*>(allocate(count * sizeof(int32_t)));
  count = 0;
  for (size_t i = 0; i < index.count; ++i) {
    const DirectoryIndex::Entry& entry = index.entries[i];
    if (entry.directory)
      record.subdirectories[count++] = static_cast<int32_t>(i);
  }
  record.subdirectoryCount = count;
  g_sorting = &index;
  qsort(record.subdirectories, count, sizeof(int32_t), byName);
  g_sorting = nullptr;
}

}  // namespace

void noteEntryAdded(const char* directory, const char* name) {
  DirectoryIndex* index = indexToChange(directory);
  if (!index)
    return;
  size_t length = strlen(name);
  for (int32_t e = chainOf(*index, name, length); e >= 0; e = index->entries[e].next)
    if (!index->entries[e].removed && isExactly(*index, index->entries[e], name, length))
      return;
  addName(*index, name, length);
}

void noteEntryRemoved(const char* directory, const char* name) {
  DirectoryIndex* index = indexToChange(directory);
  if (!index)
    return;
  size_t length = strlen(name);
  for (int32_t e = chainOf(*index, name, length); e >= 0; e = index->entries[e].next)
    if (isExactly(*index, index->entries[e], name, length))
      index->entries[e].removed = true;
}

bool dosReadHeldDirectory(int fd, const char* directory) {
  int copy = dup(fd);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0)
      close(copy);
    return false;
  }
  // The copy shares its position with `fd`: from the start, whatever read
  // it before.
  rewinddir(dir);
  DirectoryIndex* index = readNames(dir);
  forgetPaths();
  if (IndexRecord* record = findRecord(g_view.indexes, directory)) {
    if (record->listed)
      return false;  // a listing reads it: it stays as that listing saw it
    freeIndex(record->index);
    record->index = index;
  } else {
    addRecord(g_view.indexes, directory, index);
  }
  return true;
}

void forgetAreaIndexes() {
  forgetPaths();
  dropRecords(g_view.indexes, keptAfterArea);
}

bool dosOpenListing(const char* dosDirectory, DosListing* listing) {
  listing->record = nullptr;
  listing->next = 0;
  ResolvedPath where = resolveDosPath(dosDirectory);
  if (!where.valid || !where.found)
    return false;
  // The index of the directory itself, as the walk to a name in it reads it.
  const char* directory = where.full();
  if (!indexOf(directory))
    return false;
  IndexRecord* record = findRecord(g_view.indexes, directory);
  if (!record || !record->index || record->listed)
    return false;
  sortSubdirectories(*record);
  record->listed = true;
  record->listedAbove = g_view.deepestListed;
  g_view.deepestListed = record;
  listing->record = record;
  return true;
}

int dosNextListed(DosListing* listing, char* name, int size) {
  IndexRecord* record = static_cast<IndexRecord*>(listing->record);
  if (!record)
    return kDosListedNone;
  const DirectoryIndex& index = *record->index;
  while (listing->next < record->subdirectoryCount) {
    const DirectoryIndex::Entry& entry = index.entries[record->subdirectories[listing->next++]];
    if (entry.removed || entry.length >= static_cast<uint32_t>(size))
      continue;
    const char* found = nameOf(index, entry);
    memcpy(name, found, entry.length + 1);
    // A backslash in a name would split it in two in any DOS path: the
    // walk is given the host path to name it by.
    if (!memchr(found, '\\', entry.length))
      return kDosListedName;
    char path[kHostPathSize];
    if (joinHostPath(path, record->directory, found) && strlen(path) < static_cast<size_t>(size))
      strcpy(name, path);
    return kDosListedNoDosName;
  }
  return kDosListedNone;
}

void dosCloseListing(DosListing* listing) {
  IndexRecord* record = static_cast<IndexRecord*>(listing->record);
  if (!record)
    return;
  listing->record = nullptr;
  record->listed = false;
  free(record->subdirectories);
  record->subdirectories = nullptr;
  record->subdirectoryCount = 0;
  // Listings close in the reverse order of their opening.
  if (g_view.deepestListed == record)
    g_view.deepestListed = record->listedAbove;
  record->listedAbove = nullptr;
}

void dosStartListedNames() {
  ++g_view.listedArea;
}

bool dosMarkListed(const char* dosPath) {
  const char* lastStart;
  const char* lastEnd;
  const DirectoryWalk& walk = walkToLastName(dosPath, &lastStart, &lastEnd);
  size_t length = static_cast<size_t>(lastEnd - lastStart);
  if (!walk.valid || !walk.found || length == 0 ||
      !lookUp(walk.directory, lastStart, length, nullptr))
    return false;
  DirectoryIndex* index = g_view.lastChainIndex;
  if (!index)
    return true;  // found in a directory that can't be listed: nothing to mark
  if (index->marksOf != g_view.listedArea) {
    for (size_t i = 0; i < index->count; ++i)
      index->entries[i].listed = false;
    index->marksOf = g_view.listedArea;
  }
  // Every spelling of the name: a list's name stands for the file whatever
  // its case on the disk.
  for (int32_t e = g_view.lastChain; e >= 0; e = index->entries[e].next)
    index->entries[e].listed = true;
  return true;
}

bool dosOpenFiles(const char* dosDirectory, DosFiles* files, char* hostDirectory) {
  files->index = nullptr;
  files->next = 0;
  files->marked = false;
  ResolvedPath where = resolveDosPath(dosDirectory);
  if (!where.valid || !where.found)
    return false;
  DirectoryIndex* index = indexOf(where.full());
  if (!index)
    return false;
  strcpy(hostDirectory, where.full());
  files->index = index;
  files->marked = index->marksOf == g_view.listedArea;
  return true;
}

bool dosNextFile(DosFiles* files, const char** name, unsigned char* type) {
  const DirectoryIndex* index = static_cast<const DirectoryIndex*>(files->index);
  if (!index)
    return false;
  while (files->next < index->count) {
    const DirectoryIndex::Entry& entry = index->entries[files->next++];
    if (entry.removed || entry.directory || (files->marked && entry.listed))
      continue;
    *name = nameOf(*index, entry);
    *type = entry.type;
    return true;
  }
  return false;
}

void forgetDosView() {
  DosView& v = g_view;
  forgetPaths();
  v.deepestListed = nullptr;
  dropRecords(v.indexes, nullptr);
  v.drivesLoaded = false;
  for (Drive& d : v.drives) {
    free(d.root);
    d.root = nullptr;
    d.present = false;
  }
  v.cwdLoaded = false;
  free(v.cwd);
  v.cwd = nullptr;
}
