#include "dos_view-posix.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct Drive {
  bool present = false;
  std::string root;  // host path of the drive's root
};

struct DirectoryIndex {
  // Names keyed by their folded (lower-case) spelling; each list is kept in
  // byte order, so front() is the entry a case-blind lookup takes.
  std::unordered_map<std::string, std::vector<std::string>> byFolded;
};

struct DosView {
  bool drivesLoaded = false;
  Drive drives[26];
  bool cwdLoaded = false;
  std::string cwd;
  // nullptr marks a directory that could not be read.
  std::unordered_map<std::string, std::unique_ptr<DirectoryIndex>> indexes;
};

DosView& view() {
  static DosView v;
  return v;
}

std::string fold(const std::string& name) {
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return folded;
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

const DirectoryIndex* indexOf(const std::string& directory) {
  DosView& v = view();
  auto it = v.indexes.find(directory);
  if (it != v.indexes.end())
    return it->second.get();
  std::unique_ptr<DirectoryIndex> index;
  if (DIR* dir = opendir(directory.c_str())) {
    index.reset(new DirectoryIndex);
    while (struct dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        continue;
      index->byFolded[fold(name)].emplace_back(name);
    }
    closedir(dir);
    for (auto& names : index->byFolded)
      if (names.second.size() > 1)
        std::sort(names.second.begin(), names.second.end());
  }
  const DirectoryIndex* result = index.get();
  v.indexes.emplace(directory, std::move(index));
  return result;
}

// Finds `name` in `directory`: the exact spelling, else the first match
// regardless of case.  False, with `actual` the name as spelt, if none.
bool lookUp(const std::string& directory, const std::string& name, std::string* actual) {
  *actual = name;
  if (name == "." || name == "..") {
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
  auto it = index->byFolded.find(fold(name));
  if (it == index->byFolded.end())
    return false;
  const std::vector<std::string>& names = it->second;
  if (std::find(names.begin(), names.end(), name) == names.end())
    *actual = names.front();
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

ResolvedPath resolveDosPath(const char* dosPath) {
  ResolvedPath result;
  if (!*dosPath)
    return result;  // an empty name names nothing, as on MS-DOS
  const char* rest = dosPath;
  std::string current;
  char letter = dosPath[0];
  if (letter >= 'a' && letter <= 'z')
    letter = static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z' && dosPath[1] == ':') {
    loadDrives();
    const Drive& drive = view().drives[letter - 'A'];
    if (!drive.present)
      return result;
    current = drive.root;
    rest = dosPath + 2;
  } else if (isSeparator(dosPath[0])) {
    current = "/";
  } else {
    current = workingDirectory();
    if (current.empty())
      return result;
  }

  // Split into names; empty ones ("a\\b", a final "\") are passed over.
  std::vector<std::string> names;
  for (const char* p = rest; *p;) {
    while (isSeparator(*p))
      ++p;
    const char* start = p;
    while (*p && !isSeparator(*p))
      ++p;
    if (p > start)
      names.emplace_back(start, p);
  }

  result.valid = true;
  if (names.empty()) {
    struct stat st;
    result.directory = current;
    result.found = stat(current.c_str(), &st) == 0;
    return result;
  }
  bool found = true;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    std::string actual;
    if (found)
      found = lookUp(current, names[i], &actual);
    current = joinHostPath(current, found ? actual : names[i]);
  }
  result.directory = current;
  if (found)
    result.found = lookUp(current, names.back(), &result.leaf);
  else
    result.leaf = names.back();
  return result;
}

int dosCurrentDirectory(char* buffer, int size) {
  loadDrives();
  const std::string& cwd = workingDirectory();
  if (cwd.empty() || cwd[0] != '/')
    return 1;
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
        std::string text;
        text += static_cast<char>('A' + i);
        text += ":\\";
        std::string below = cwd.substr(ancestor == "/" ? 1 : ancestor.size());
        while (!below.empty() && below[0] == '/')
          below.erase(0, 1);
        for (char c : below)
          text += c == '/' ? '\\' : c;
        if (static_cast<int>(text.size()) >= size)
          return 1;
        memcpy(buffer, text.c_str(), text.size() + 1);
        return 0;
      }
    }
    if (ancestor == "/")
      return 1;
    size_t slash = ancestor.find_last_of('/');
    ancestor = slash == 0 ? "/" : ancestor.substr(0, slash);
  }
}

void noteEntryAdded(const std::string& directory, const std::string& name) {
  auto it = view().indexes.find(directory);
  if (it == view().indexes.end() || !it->second)
    return;
  std::vector<std::string>& names = it->second->byFolded[fold(name)];
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(name);
    std::sort(names.begin(), names.end());
  }
}

void noteEntryRemoved(const std::string& directory, const std::string& name) {
  auto it = view().indexes.find(directory);
  if (it == view().indexes.end() || !it->second)
    return;
  auto folded = it->second->byFolded.find(fold(name));
  if (folded == it->second->byFolded.end())
    return;
  std::vector<std::string>& names = folded->second;
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
  if (names.empty())
    it->second->byFolded.erase(folded);
}

void forgetDosView() {
  DosView& v = view();
  v.drivesLoaded = false;
  for (Drive& d : v.drives)
    d = Drive();
  v.cwdLoaded = false;
  v.cwd.clear();
  v.indexes.clear();
}
