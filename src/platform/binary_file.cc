#include "platform/platform.h"

#include "platform/host.h"

int openShared(const char* path) {
  return currentHost()->openForReading(path);
}

long readBytes(int handle, void* buffer, long n) {
  return currentHost()->readHandle(handle, buffer, n);
}

int seekTo(int handle, unsigned long long offset) {
  return currentHost()->seekHandle(handle, offset);
}

int handleAtEnd(int handle) {
  return currentHost()->handleAtEnd(handle);
}

bool handleIsFile(int handle) {
  return currentHost()->handleIsFile(handle);
}

void closeHandle(int handle) {
  currentHost()->closeHandle(handle);
}
