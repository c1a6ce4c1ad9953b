// A Host that hands every call to the machine's own host.  Tests derive from
// it and override the few calls they want to watch or to fail.
#ifndef BLURBIT_TESTS_FORWARDING_HOST_H_
#define BLURBIT_TESTS_FORWARDING_HOST_H_

#include <string>

#include "platform/host.h"

struct ForwardingHost : Host {
  Host* real = systemHost();

  int currentDirectory(char* buffer, int size) override {
    return real->currentDirectory(buffer, size);
  }
  bool pathExists(const char* path) override { return real->pathExists(path); }
  int setHidden(const char* path) override { return real->setHidden(path); }
  int fileSize(const char* path, long long* size) override { return real->fileSize(path, size); }
  int deleteFile(const char* path) override { return real->deleteFile(path); }
  bool isReadOnly(const char* path) override { return real->isReadOnly(path); }
  int openForReading(const char* path) override { return real->openForReading(path); }
  int openReplacement(const char* path) override { return real->openReplacement(path); }
  int finishReplacement(int handle, bool keep) override {
    return real->finishReplacement(handle, keep);
  }
  long readHandle(int handle, void* buffer, long count) override {
    return real->readHandle(handle, buffer, count);
  }
  long writeHandle(int handle, const void* buffer, long count) override {
    return real->writeHandle(handle, buffer, count);
  }
  int seekHandle(int handle, unsigned long long offset) override {
    return real->seekHandle(handle, offset);
  }
  int handleAtEnd(int handle) override { return real->handleAtEnd(handle); }
  bool handleIsFile(int handle) override { return real->handleIsFile(handle); }
  int closeHandle(int handle) override { return real->closeHandle(handle); }
  // Standard output is kept for the test to read, and shown at each call.
  long writeStandardOutput(const void* buffer, long count) override {
    printed.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return count;
  }
  bool standardOutputIsConsole() override { return true; }
  bool consoleLineEndIsCrLf() override { return real->consoleLineEndIsCrLf(); }
  void exitProcess(int status) override { exitStatus = status; }

  std::string printed;
  int exitStatus = -1;
};

/// Installs a host for the life of the object.
struct HostInstalled {
  explicit HostInstalled(Host* host) { useHost(host); }
  ~HostInstalled() { useHost(nullptr); }
};

#endif  // BLURBIT_TESTS_FORWARDING_HOST_H_
