// A scratch directory for in-process tests, with its DOS spelling, removed
// with all it holds when the object goes.
#ifndef BLURBIT_TESTS_TEMP_DIRECTORY_H_
#define BLURBIT_TESTS_TEMP_DIRECTORY_H_

#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class TempDirectory {
 public:
  /// A new directory in `base` (another file system than /tmp's: /dev/shm).
  explicit TempDirectory(const std::string& base = "/tmp") {
    std::string pattern = base + "/blurbit-unit-XXXXXX";
    host_ = mkdtemp(&pattern[0]) ? pattern : "";
  }
  ~TempDirectory() {
    nftw(host_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  /// The host path of `name` in the directory ("" for the directory).
  std::string host(const std::string& name = "") const {
    return name.empty() ? host_ : host_ + "/" + name;
  }
  /// The directory as the program names it: a host path written the DOS
  /// way, "\tmp\blurbit-unit-x\", ending in a backslash.
  std::string dos() const {
    std::string text;
    for (char c : host_)
      text += c == '/' ? '\\' : c;
    return text + "\\";
  }
  std::string put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(host(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    return host(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(host(name), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  /// The names in `relative` ("" for the directory itself), sorted.
  std::vector<std::string> names(const std::string& relative = "") const {
    std::vector<std::string> found;
    if (DIR* d = opendir(host(relative).c_str())) {
      while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
          found.push_back(e->d_name);
      closedir(d);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  static int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
  }
  std::string host_;
};

/// The user.DOSATTRIB value of a host path, or "" where there is none.
inline std::string dosAttributesAt(const std::string& path) {
  char value[64];
  ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
  return n > 0 ? std::string(value, static_cast<size_t>(n)) : "";
}

#endif  // BLURBIT_TESTS_TEMP_DIRECTORY_H_
