#include "platform/dos_view-posix.h"

#include <dirent.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct Drive {
  bool present = false;
  std::string root;  // host path of the drive's root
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
  };
  std::string text;
  std::vector<Entry> entries;
  std::vector<int32_t> slots;  // the head entry of a chain, or -1 for none
  size_t chains = 0;           // slots in use
};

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
  return index.text.data() + entry.offset;
}

// The slot of the chain for `name`'s folded spelling, or of the empty slot
// where that chain would go.
size_t slotFor(const DirectoryIndex& index, const char* name, size_t length, uint32_t hash) {
  size_t mask = index.slots.size() - 1;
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

// Byte order, as std::string compares.
bool before(const DirectoryIndex& index, const DirectoryIndex::Entry& a,
            const DirectoryIndex::Entry& b) {
  size_t common = a.length < b.length ? a.length : b.length;
  int order = memcmp(nameOf(index, a), nameOf(index, b), common);
  return order != 0 ? order < 0 : a.length < b.length;
}

// Rehashes the chains into a table of `size` slots, a power of two.
void growSlots(DirectoryIndex& index, size_t size) {
  std::vector<int32_t> old;
  old.swap(index.slots);
  index.slots.assign(size, -1);
  size_t mask = size - 1;
  for (int32_t head : old) {
    if (head < 0)
      continue;
    size_t slot = index.entries[head].hash & mask;
    while (index.slots[slot] >= 0)
      slot = (slot + 1) & mask;
    index.slots[slot] = head;
  }
}

// Keeps a name in the index's text; it is found once linkName() has run.
int32_t appendName(DirectoryIndex& index, const char* name, size_t length) {
  DirectoryIndex::Entry entry;
  entry.offset = static_cast<uint32_t>(index.text.size());
  entry.length = static_cast<uint32_t>(length);
  entry.hash = foldedHash(name, length);
  entry.next = -1;
  entry.removed = false;
  index.text.append(name, length);
  index.text.push_back('\0');
  index.entries.push_back(entry);
  return static_cast<int32_t>(index.entries.size() - 1);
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

// Adds a name that the directory has come to hold.
void addName(DirectoryIndex& index, const char* name, size_t length) {
  if ((index.chains + 1) * 2 > index.slots.size())
    growSlots(index, index.slots.empty() ? 16 : index.slots.size() * 2);
  linkName(index, appendName(index, name, length));
}
// Where the directory part of a DOS path leads.
struct DirectoryWalk {
  bool valid = false;     // its start could be mapped (drive known...)
  bool found = false;     // every directory on the way exists
  std::string directory;  // host path of the last one
};

struct DosView {
  bool drivesLoaded = false;
  Drive drives[26];
  bool cwdLoaded = false;
  std::string cwd;
  // nullptr marks a directory that could not be read.
  std::unordered_map<std::string, std::unique_ptr<DirectoryIndex>> indexes;
  // A list names one file after another in the same directory: the last
  // directory part resolved, and the last index looked in, are kept.
  bool walkKnown = false;
  std::string walkKey;  // the DOS text of the directory part
  DirectoryWalk walk;
  bool lastKnown = false;
  std::string lastDirectory;
  DirectoryIndex* lastIndex = nullptr;
};

// Never destroyed: freeing the index of a large directory at the exit would
// cost a noticeable part of the run.
DosView& view() {
  static DosView* v = new DosView;
  return *v;
}

void forgetPaths() {
  DosView& v = view();
  v.walkKnown = false;
  v.lastKnown = false;
  v.lastIndex = nullptr;
}

void loadDrives() {
  DosView& v = view();
  if (v.drivesLoaded)
    return;
  v.drivesLoaded = true;
  std::string prefix;
  if (const char* wine = getenv("WINEPREFIX"); wine && *wine)
    prefix = wine;
  else if (const char* home = getenv("HOME"); home && *home)
    prefix = std::string(home) + "/.wine";
  std::string devices = prefix.empty() ? "" : prefix + "/dosdevices";
  struct stat st;
  if (devices.empty() || stat(devices.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    v.drives['Z' - 'A'].present = true;
    v.drives['Z' - 'A'].root = "/";
    return;
  }
  for (int i = 0; i < 26; ++i) {
    for (char letter : {static_cast<char>('a' + i), static_cast<char>('A' + i)}) {
      std::string entry = devices + "/" + letter + ":";
      struct stat lst;
      if (lstat(entry.c_str(), &lst) == 0) {
        v.drives[i].present = true;
        v.drives[i].root = entry;
        break;
      }
    }
  }
}

const std::string& workingDirectory() {
  DosView& v = view();
  if (!v.cwdLoaded) {
    v.cwdLoaded = true;
    char* text = getcwd(nullptr, 0);
    if (text) {
      v.cwd = text;
      free(text);
    }
  }
  return v.cwd;
}

DirectoryIndex* indexOf(const std::string& directory) {
  DosView& v = view();
  if (v.lastKnown && v.lastDirectory == directory)
    return v.lastIndex;
  DirectoryIndex* result;
  auto it = v.indexes.find(directory);
  if (it != v.indexes.end()) {
    result = it->second.get();
  } else {
    std::unique_ptr<DirectoryIndex> index;
    if (DIR* dir = opendir(directory.c_str())) {
      index.reset(new DirectoryIndex);
      while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
          continue;
        appendName(*index, name, strlen(name));
      }
      closedir(dir);
      // A table at most half full, sized once.
      size_t size = 16;
      while (size < index->entries.size() * 2)
        size *= 2;
      growSlots(*index, size);
      for (size_t i = 0; i < index->entries.size(); ++i)
        linkName(*index, static_cast<int32_t>(i));
    }
    result = index.get();
    v.indexes.emplace(directory, std::move(index));
  }
  v.lastKnown = true;
  v.lastDirectory = directory;
  v.lastIndex = result;
  return result;
}

// The chain of `name`'s folded spelling: its head entry, or -1.
int32_t chainOf(const DirectoryIndex& index, const std::string& name) {
  if (index.slots.empty())
    return -1;
  uint32_t hash = foldedHash(name.data(), name.size());
  return index.slots[slotFor(index, name.data(), name.size(), hash)];
}

bool isExactly(const DirectoryIndex& index, const DirectoryIndex::Entry& entry,
               const std::string& name) {
  return entry.length == name.size() && memcmp(nameOf(index, entry), name.data(), name.size()) == 0;
}

// Finds `name` in `directory`: the exact spelling, else the first match
// regardless of case.  False, with `actual` the name as spelt, if none.
bool lookUp(const std::string& directory, const std::string& name, std::string* actual) {
  *actual = name;
  if (name.size() <= 2 && (name == "." || name == "..")) {
    struct stat st;
    return stat(joinHostPath(directory, name).c_str(), &st) == 0;
  }
  const DirectoryIndex* index = indexOf(directory);
  if (!index) {
    // Unreadable (search permission only): the exact spelling can still be
    // tried.
    struct stat st;
    return lstat(joinHostPath(directory, name).c_str(), &st) == 0;
  }
  int32_t first = -1;
  for (int32_t e = chainOf(*index, name); e >= 0; e = index->entries[e].next) {
    const DirectoryIndex::Entry& entry = index->entries[e];
    if (entry.removed)
      continue;
    if (isExactly(*index, entry, name))
      return true;
    if (first < 0)
      first = e;
  }
  if (first < 0)
    return false;
  actual->assign(nameOf(*index, index->entries[first]), index->entries[first].length);
  return true;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::string joinHostPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/')
    return directory + name;
  return directory + "/" + name;
}

std::string ResolvedPath::full() const {
  if (leaf.empty())
    return directory;
  return joinHostPath(directory, leaf);
}

namespace {

// The drive that holds the working directory: the deepest drive root above
// it (matched by device and inode; on a tie the lowest letter), and the
// host path below that root.  -1 when no drive holds it.
int currentDrive(std::string* below) {
  loadDrives();
  const std::string& cwd = workingDirectory();
  if (cwd.empty() || cwd[0] != '/')
    return -1;
  DosView& v = view();
  struct stat roots[26];
  bool usable[26];
  for (int i = 0; i < 26; ++i)
    usable[i] = v.drives[i].present && stat(v.drives[i].root.c_str(), &roots[i]) == 0;

  // Walk from the working directory up to "/", deepest first.
  std::string ancestor = cwd;
  while (true) {
    struct stat st;
    if (stat(ancestor.c_str(), &st) == 0) {
      for (int i = 0; i < 26; ++i) {
        if (!usable[i] || roots[i].st_dev != st.st_dev || roots[i].st_ino != st.st_ino)
          continue;
        *below = cwd.substr(ancestor == "/" ? 1 : ancestor.size());
        while (!below->empty() && (*below)[0] == '/')
          below->erase(0, 1);
        return i;
      }
    }
    if (ancestor == "/")
      return -1;
    size_t slash = ancestor.find_last_of('/');
    ancestor = slash == 0 ? "/" : ancestor.substr(0, slash);
  }
}


// Follows the start of `dosPath` (a drive, the root, or the working
// directory) and the names before `end`.  The last answer is kept: the
// lines of a list all ask for the same directory.
const DirectoryWalk& walkTo(const char* dosPath, const char* end) {
  DosView& v = view();
  size_t keyLength = static_cast<size_t>(end - dosPath);
  if (v.walkKnown && v.walkKey.size() == keyLength &&
      memcmp(v.walkKey.data(), dosPath, keyLength) == 0)
    return v.walk;

  DirectoryWalk walk;
  const char* rest = dosPath;
  std::string current;
  char letter = dosPath[0];
  if (letter >= 'a' && letter <= 'z')
    letter = static_cast<char>(letter - 'a' + 'A');
  bool mapped = true;
  if (dosPath[0] == '\0') {
    mapped = false;  // an empty name names nothing, as on MS-DOS
  } else if (letter >= 'A' && letter <= 'Z' && dosPath[1] == ':') {
    loadDrives();
    const Drive& drive = v.drives[letter - 'A'];
    if (drive.present)
      current = drive.root;
    else
      mapped = false;
    rest = dosPath + 2;
  } else if (dosPath[0] == '/') {
    current = "/";  // a host path
  } else if (dosPath[0] == '\\') {
    // The root of the current drive, as MS-DOS and Wine read it; "/" when
    // the working directory lies on no drive.
    std::string below;
    int drive = currentDrive(&below);
    current = drive >= 0 ? v.drives[drive].root : "/";
  } else {
    current = workingDirectory();
    mapped = !current.empty();
  }

  if (mapped) {
    walk.valid = true;
    // Empty names ("a\\b", a final "\") are passed over.
    bool found = true;
    for (const char* p = rest; p < end;) {
      while (p < end && isSeparator(*p))
        ++p;
      const char* start = p;
      while (p < end && !isSeparator(*p))
        ++p;
      if (p == start)
        continue;
      std::string name(start, p);
      std::string actual;
      if (found)
        found = lookUp(current, name, &actual);
      current = joinHostPath(current, found ? actual : name);
    }
    walk.found = found;
    walk.directory = current;
  }
  v.walk = walk;
  v.walkKey.assign(dosPath, keyLength);
  v.walkKnown = true;
  return v.walk;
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
  result.valid = true;
  result.directory = walk.directory;
  if (lastStart == lastEnd) {
    struct stat st;
    result.found = stat(result.directory.c_str(), &st) == 0;
    return result;
  }
  std::string last(lastStart, lastEnd);
  if (walk.found)
    result.found = lookUp(result.directory, last, &result.leaf);
  else
    result.leaf = last;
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
    return stat(walk.directory.c_str(), &st) == 0;
  }
  std::string actual;
  return walk.found && lookUp(walk.directory, std::string(lastStart, lastEnd), &actual);
}

int dosCurrentDirectory(char* buffer, int size) {
  std::string below;
  int drive = currentDrive(&below);
  if (drive < 0)
    return 1;
  std::string text;
  text += static_cast<char>('A' + drive);
  text += ":\\";
  for (char c : below)
    text += c == '/' ? '\\' : c;
  if (static_cast<int>(text.size()) >= size)
    return 1;
  memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

namespace {

// The index of `directory` if it has been read, after forgetting the last
// walk, since the program is about to change what it saw.
DirectoryIndex* indexToChange(const std::string& directory) {
  forgetPaths();
  auto it = view().indexes.find(directory);
  return it == view().indexes.end() ? nullptr : it->second.get();
}

}  // namespace

void noteEntryAdded(const std::string& directory, const std::string& name) {
  DirectoryIndex* index = indexToChange(directory);
  if (!index)
    return;
  for (int32_t e = chainOf(*index, name); e >= 0; e = index->entries[e].next)
    if (!index->entries[e].removed && isExactly(*index, index->entries[e], name))
      return;
  addName(*index, name.data(), name.size());
}

void noteEntryRemoved(const std::string& directory, const std::string& name) {
  DirectoryIndex* index = indexToChange(directory);
  if (!index)
    return;
  for (int32_t e = chainOf(*index, name); e >= 0; e = index->entries[e].next)
    if (isExactly(*index, index->entries[e], name))
      index->entries[e].removed = true;
}

void forgetAreaIndexes() {
  DosView& v = view();
  forgetPaths();
  for (auto it = v.indexes.begin(); it != v.indexes.end();) {
    bool root = false;
    for (const Drive& d : v.drives)
      root = root || (d.present && d.root == it->first);
    if (root)
      ++it;
    else
      it = v.indexes.erase(it);
  }
}

void forgetDosView() {
  DosView& v = view();
  v.drivesLoaded = false;
  for (Drive& d : v.drives)
    d = Drive();
  v.cwdLoaded = false;
  v.cwd.clear();
  v.indexes.clear();
  forgetPaths();
}
