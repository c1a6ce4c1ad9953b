// A Host for in-process tests: files held in memory, standard output kept
// in a string, and the exit status recorded instead of ending the process.
#ifndef BLURBIT_TESTS_RECORDING_HOST_H_
#define BLURBIT_TESTS_RECORDING_HOST_H_

#include <string.h>

#include <map>
#include <string>

#include "line_ends.h"
#include "platform/host.h"
#include "platform/platform.h"

class RecordingHost : public Host {
 public:
  enum Kind { kFile, kDevice, kDirectory };

  /// Installs itself; the machine's own host comes back when it goes.
  RecordingHost() {
    flushText(standardOutput());  // what was written before is not ours
    useHost(this);
  }
  ~RecordingHost() override {
    flushText(standardOutput());
    useHost(nullptr);
  }

  /// A file that openForReading finds by exactly this path.
  void addFile(const std::string& path, const std::string& bytes) {
    entries_[path] = Entry{kFile, bytes};
  }
  /// A character device (reads give zeros, the end never comes) or a
  /// directory (opens, but reading fails).
  void addSpecial(const std::string& path, Kind kind) { entries_[path] = Entry{kind, ""}; }

  /// Everything written to standard output so far, pending output included.
  const std::string& output() {
    flushText(standardOutput());
    return output_;
  }
  int exitStatus() const { return exitStatus_; }
  int openHandles() const { return static_cast<int>(open_.size()); }

  int currentDirectory(char*, int) override { return 1; }
  bool pathExists(const char* path) override { return entries_.count(path) != 0; }
  int setHidden(const char*) override { return 1; }
  int fileSize(const char*, long long*) override { return 1; }
  int deleteFile(const char*) override { return 1; }
  bool isReadOnly(const char*) override { return false; }

  int openForReading(const char* path) override {
    auto found = entries_.find(path);
    if (found == entries_.end())
      return -1;
    int handle = nextHandle_++;
    open_[handle] = Open{&found->second, 0};
    return handle;
  }
  int openReplacement(const char*) override { return -1; }
  int finishReplacement(int, bool) override { return -1; }

  long readHandle(int handle, void* buffer, long count) override {
    Open* h = find(handle);
    if (!h || count < 0)
      return -1;
    if (h->entry->kind == kDirectory)
      return -1;
    if (h->entry->kind == kDevice) {
      memset(buffer, 0, static_cast<size_t>(count));
      return count;
    }
    const std::string& bytes = h->entry->bytes;
    if (h->position >= bytes.size())
      return 0;
    size_t take = bytes.size() - h->position;
    if (take > static_cast<size_t>(count))
      take = static_cast<size_t>(count);
    memcpy(buffer, bytes.data() + h->position, take);
    h->position += take;
    return static_cast<long>(take);
  }
  long writeHandle(int, const void*, long) override { return -1; }
  int seekHandle(int handle, unsigned long long offset) override {
    Open* h = find(handle);
    if (!h)
      return 1;
    h->position = offset;
    return 0;
  }
  int handleAtEnd(int handle) override {
    Open* h = find(handle);
    if (!h || h->entry->kind == kDirectory)
      return -1;
    if (h->entry->kind == kDevice)
      return 0;
    return h->position >= h->entry->bytes.size() ? 1 : 0;
  }
  bool handleIsFile(int handle) override {
    Open* h = find(handle);
    return h && h->entry->kind == kFile;
  }
  int closeHandle(int handle) override { return open_.erase(handle) == 1 ? 0 : 1; }

  long writeStandardOutput(const void* buffer, long count) override {
    output_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return count;
  }
  bool standardOutputIsConsole() override { return false; }
  bool consoleLineEndIsCrLf() override { return true; }
  void exitProcess(int status) override { exitStatus_ = status; }

 private:
  struct Entry {
    Kind kind;
    std::string bytes;
  };
  struct Open {
    Entry* entry;
    size_t position;
  };
  Open* find(int handle) {
    auto found = open_.find(handle);
    return found == open_.end() ? nullptr : &found->second;
  }

  std::map<std::string, Entry> entries_;
  std::map<int, Open> open_;
  int nextHandle_ = 3;
  std::string output_;
  int exitStatus_ = -1;
};

#endif  // BLURBIT_TESTS_RECORDING_HOST_H_
