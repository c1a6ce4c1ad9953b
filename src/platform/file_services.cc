#include "platform/platform.h"

#include "platform/host.h"

int currentDirectory(char* buffer) {
  return currentHost()->currentDirectory(buffer, kPathSize);
}

bool pathExists(const char* path) {
  return currentHost()->pathExists(path);
}

bool findName(const char* path, char* spelling) {
  return currentHost()->findName(path, spelling, kPathSize);
}

bool otherSpelling(const char* path, char* other) {
  char spelling[kPathSize];
  if (!currentHost()->otherSpelling(path, spelling, kPathSize))
    return false;
  // The path up to its last name, then the other spelling.
  int cut = 0;
  for (int i = 0; path[i]; ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
      cut = i + 1;
  int length = 0;
  while (spelling[length])
    ++length;
  if (cut + length >= kPathSize)
    return false;
  for (int i = 0; i < cut; ++i)
    other[i] = path[i];
  for (int i = 0; i <= length; ++i)
    other[cut + i] = spelling[i];
  return true;
}

int nameForm() {
  return currentHost()->nameForm();
}

bool findUtf8Name(const char* path, char* spelling) {
  return currentHost()->findUtf8Name(path, spelling, kPathSize);
}

int setHidden(const char* path) {
  return currentHost()->setHidden(path);
}

int fileSize(const char* path, long long* size) {
  return currentHost()->fileSize(path, size);
}

int deleteFile(const char* path) {
  return currentHost()->deleteFile(path);
}

bool isReadOnly(const char* path) {
  return currentHost()->isReadOnly(path);
}

bool isDirectory(const char* path) {
  return currentHost()->isDirectory(path);
}

bool directoryIdentity(const char* path, DirectoryIdentity* identity) {
  return currentHost()->directoryIdentity(path, identity);
}

bool sameFolderByProbe(const char* a, const char* b) {
  return currentHost()->sameFolderByProbe(a, b);
}

void areaFinished() {
  currentHost()->areaFinished();
}

int openListing(const char* directory, DirectoryListing* listing) {
  return currentHost()->openListing(directory, listing);
}

int nextListed(const char* directory, DirectoryListing* listing, char* name) {
  return currentHost()->nextListed(directory, listing, name);
}

void closeListing(DirectoryListing* listing) {
  currentHost()->closeListing(listing);
}

#if !defined(BLURBIT_MSDOS)
int holdDirectory(int parent, const char* name, const char* path) {
  return currentHost()->holdDirectory(parent, name, path);
}

void releaseDirectory(int held) {
  currentHost()->releaseDirectory(held);
}
#endif

int openFileListing(const char* directory, DirectoryListing* listing) {
  return currentHost()->openFileListing(directory, listing);
}

int nextListedFile(DirectoryListing* listing, char* name) {
  return currentHost()->nextListedFile(listing, name);
}

void closeFileListing(DirectoryListing* listing) {
  currentHost()->closeFileListing(listing);
}

void startListedNames() {
  currentHost()->startListedNames();
}

int markListedName(const char* path) {
  return currentHost()->markListedName(path);
}

int changedAfter(const char* path, const char* other) {
  return currentHost()->changedAfter(path, other);
}
