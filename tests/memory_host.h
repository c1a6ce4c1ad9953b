// The Host that keeps its files in memory: the one test host of the unit
// tests, the fault cases and the fuzz targets.
//
// Files are byte strings keyed by DOS path, matched regardless of the case of
// a to z and of "\" against "/"; each keeps the spelling it was made with.
// Standard output is captured, and the exit status recorded instead of
// ending the process.  Faults can be switched on (host_faults.h).
#ifndef BLURBIT_TESTS_MEMORY_HOST_H_
#define BLURBIT_TESTS_MEMORY_HOST_H_

#include <map>
#include <string>
#include <vector>

#include "host_faults.h"
#include "host_in_use.h"
#include "platform/host.h"

class MemoryHost : public Host {
 public:
  enum Kind { kFile, kDirectory, kDevice };
  struct Entry {
    std::string name;   // the path as it was spelt when made
    std::string bytes;  // a file's contents
    Kind kind = kFile;
    bool hidden = false;
    bool readOnly = false;
    long long changed = 0;  // when it was last written, as the test sets it
  };
  /// What readArchiveDescription answers for an archive of the test's.
  struct Archive {
    int answer = kArchiveNotArchive;
    std::string text;  // the member's bytes, for kArchiveDescribed
    std::string why;   // for kArchiveUnreadable
  };

  MemoryHost();

  /// Makes (or replaces) a file, and every directory above it.
  void addFile(const std::string& path, const std::string& bytes);
  void addDirectory(const std::string& path);
  /// A character device: reading gives zeros for ever, never an end.
  void addDevice(const std::string& path);
  void remove(const std::string& path);
  /// Makes a file at `path` (where there is none yet) that reads as an
  /// archive: readArchiveDescription answers `answer`, with the member's
  /// bytes `text` or the reason `why`.  Every other file is no archive.
  void addArchive(const std::string& path, int answer, const std::string& text,
                  const std::string& why = "");
  /// The time the file at `path` was last written (0 for every new file).
  void setChanged(const std::string& path, long long when);
  /// How names read in a UTF-8 DESCRIPT.ION (platform.h's kNames...), and
  /// the UTF-8 spelling that findUtf8Name gives for `path` where it differs
  /// from the stored one (a wide-character name on Windows).
  void setNameForm(int form) { nameForm_ = form; }
  void setUtf8Name(const std::string& path, const std::string& utf8) { utf8Names_[keyOf(path)] = utf8; }
  /// The paths readArchiveDescription was asked about, in order.
  const std::vector<std::string>& archivesRead() const { return archivesRead_; }

  /// The entry at `path`, or nullptr.
  const Entry* find(const std::string& path) const;
  Entry* find(const std::string& path);
  /// The contents of a file, or "" where there is none.
  std::string contents(const std::string& path) const;
  /// The spelling of every entry, in key order.
  std::vector<std::string> names() const;

  void setCurrentDirectory(const std::string& text) { cwd_ = text; }
  HostFaults& faults() { return faults_; }
  /// What went to standard output so far.
  const std::string& output() const { return output_; }
  /// The same, with what the program's standard output still holds
  /// written out first while this host is in use.
  const std::string& flushedOutput();
  void clearOutput() { output_.clear(); }
  void setConsole(bool console) { console_ = console; }
  /// Handles not closed yet (an open replacement is a temporary file).
  int openHandles() const { return static_cast<int>(handles_.size()); }
  /// The status of the last exitProcess, or -1.
  int exitStatus() const { return exitStatus_; }
  /// How many times the run said it was done with an area.
  int areasFinished() const { return areasFinished_; }

  int currentDirectory(char* buffer, int size) override;
  bool pathExists(const char* path) override;
  bool isDirectory(const char* path) override;
  int setHidden(const char* path) override;
  int fileSize(const char* path, long long* size) override;
  int deleteFile(const char* path) override;
  bool isReadOnly(const char* path) override;
  int openForReading(const char* path) override;
  int openReplacement(const char* path) override;
  int finishReplacement(int handle, bool keep) override;
  long readHandle(int handle, void* buffer, long count) override;
  long writeHandle(int handle, const void* buffer, long count) override;
  int seekHandle(int handle, unsigned long long offset) override;
  int handleAtEnd(int handle) override;
  bool handleIsFile(int handle) override;
  int closeHandle(int handle) override;
  long writeStandardOutput(const void* buffer, long count) override;
  bool standardOutputIsConsole() override { return console_; }
  /// CR LF, as MS-DOS writes it, unless a test asks for LF alone.
  bool consoleLineEndIsCrLf() override { return consoleCrLf_; }
  void setConsoleLineEnd(bool crLf) { consoleCrLf_ = crLf; }
  void exitProcess(int status) override { exitStatus_ = status; }
  void areaFinished() override { ++areasFinished_; }
  int nameForm() override { return nameForm_; }
  bool findUtf8Name(const char* path, char* spelling, int size) override;
  int readArchiveDescription(const char* path, TextSpan* text, char* why) override;
  /// The files of a directory, given in the reverse of their keys' order,
  /// so that the program's own order shows.
  int openFileListing(const char* directory, DirectoryListing* listing) override;
  int nextListedFile(DirectoryListing* listing, char* name) override;
  void closeFileListing(DirectoryListing* listing) override;
  int changedAfter(const char* path, const char* other) override;

  /// The key a path is filed under: upper case, "\" separators.
  static std::string keyOf(const std::string& path);

 private:
  struct Open {
    std::string key;
    std::string spelling;  // for a replacement of a file not there yet
    bool replacement = false;
    unsigned long long position = 0;
    std::string written;  // a replacement's new contents
  };

  bool parentExists(const std::string& key) const;
  Open* handle(int handle);

  std::map<std::string, Entry> entries_;
  std::map<int, Open> handles_;
  int nextHandle_ = 3;
  std::string cwd_ = "C:\\";
  std::string output_;
  bool console_ = false;
  bool consoleCrLf_ = true;
  int exitStatus_ = -1;
  int areasFinished_ = 0;
  HostFaults faults_;
  int nameForm_ = kNamesInCodePage;
  std::map<std::string, std::string> utf8Names_;
  std::map<std::string, Archive> archives_;
  std::vector<std::string> archivesRead_;
  std::string archiveText_;          // the member that the last answer points into
  std::vector<std::string> files_;   // of the file listing open
  size_t nextFile_ = 0;
};

#endif  // BLURBIT_TESTS_MEMORY_HOST_H_
