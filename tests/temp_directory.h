// A scratch directory for in-process tests, with its DOS spelling, removed
// with all it holds when the object goes.
#ifndef BLURBIT_TESTS_TEMP_DIRECTORY_H_
#define BLURBIT_TESTS_TEMP_DIRECTORY_H_

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

class TempDirectory {
 public:
  TempDirectory() {
    char pattern[] = "/tmp/blurbit-unit-XXXXXX";
    host_ = mkdtemp(pattern) ? pattern : "";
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

 private:
  static int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
  }
  std::string host_;
};

#endif  // BLURBIT_TESTS_TEMP_DIRECTORY_H_
