// A Host that hands every call to the machine's own host, for fault tests
// on the real disk: the faults of host_faults.h are shown on the way, and
// standard output and the exit status are kept for the test.
#ifndef BLURBIT_TESTS_FORWARDING_HOST_H_
#define BLURBIT_TESTS_FORWARDING_HOST_H_

#include <functional>
#include <string>

#include "host_faults.h"
#include "host_in_use.h"
#include "platform/host.h"

struct ForwardingHost : Host {
  Host* real = systemHost();
  HostFaults faults;

  int currentDirectory(char* buffer, int size) override {
    return real->currentDirectory(buffer, size);
  }
  bool pathExists(const char* path) override { return real->pathExists(path); }
  bool findName(const char* path, char* spelling, int size) override {
    return real->findName(path, spelling, size);
  }
  bool otherSpelling(const char* path, char* spelling, int size) override {
    return real->otherSpelling(path, spelling, size);
  }
  int nameForm() override { return real->nameForm(); }
  bool findUtf8Name(const char* path, char* spelling, int size) override {
    return real->findUtf8Name(path, spelling, size);
  }
  bool isDirectory(const char* path) override { return real->isDirectory(path); }
  bool directoryIdentity(const char* path, DirectoryIdentity* identity) override {
    return real->directoryIdentity(path, identity);
  }
  int setHidden(const char* path) override {
    return faults.failHidden ? 1 : real->setHidden(path);
  }
  int fileSize(const char* path, long long* size) override {
    return faults.failSize ? 1 : real->fileSize(path, size);
  }
  int deleteFile(const char* path) override { return real->deleteFile(path); }
  bool isReadOnly(const char* path) override { return real->isReadOnly(path); }
  int openForReading(const char* path) override { return real->openForReading(path); }
  int openReplacement(const char* path) override {
    return faults.failReplacement ? -1 : real->openReplacement(path);
  }
  int finishReplacement(int handle, bool keep) override {
    // Another program at work on the area's files just before the new
    // file is put in place.
    if (keep && beforeFinish)
      beforeFinish();
    if (keep && (faults.failFinish || faults.failPlace)) {
      real->finishReplacement(handle, false);
      return faults.failPlace ? kReplaceNotPlaced : kReplaceNotWritten;
    }
    return real->finishReplacement(handle, keep);
  }
  int hideReplacement(int handle) override {
    return faults.failHidden ? kHideFailed : real->hideReplacement(handle);
  }
  long readHandle(int handle, void* buffer, long count) override {
    long most = faults.readable(count);
    if (most < 0)
      return -1;
    long got = real->readHandle(handle, buffer, most);
    if (got > 0)
      faults.read += got;
    return got;
  }
  long writeHandle(int handle, const void* buffer, long count) override {
    if (!faults.writable(count))
      return -1;
    faults.written += count;
    return real->writeHandle(handle, buffer, count);
  }
  int seekHandle(int handle, unsigned long long offset) override {
    return faults.failSeek ? 1 : real->seekHandle(handle, offset);
  }
  int handleAtEnd(int handle) override { return real->handleAtEnd(handle); }
  bool handleIsFile(int handle) override { return real->handleIsFile(handle); }
  int closeHandle(int handle) override { return real->closeHandle(handle); }
  // Standard output is kept for the test to read, shown at each call, and
  // ended by CR LF as an MS-DOS console shows it.
  long writeStandardOutput(const void* buffer, long count) override {
    printed.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return count;
  }
  bool standardOutputIsConsole() override { return true; }
  bool consoleLineEndIsCrLf() override { return true; }
  void exitProcess(int status) override { exitStatus = status; }
  void areaFinished() override { real->areaFinished(); }
  int holdDirectory(int parent, const char* name, const char* path) override {
    return real->holdDirectory(parent, name, path);
  }
  void releaseDirectory(int held) override { real->releaseDirectory(held); }
  int openListing(const char* directory, DirectoryListing* listing) override {
    return real->openListing(directory, listing);
  }
  int nextListed(const char* directory, DirectoryListing* listing, char* name) override {
    return real->nextListed(directory, listing, name);
  }
  void closeListing(DirectoryListing* listing) override { real->closeListing(listing); }

  std::string printed;
  int exitStatus = -1;
  std::function<void()> beforeFinish;
};

#endif  // BLURBIT_TESTS_FORWARDING_HOST_H_
