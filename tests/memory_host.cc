#include "memory_host.h"

#include <string.h>

#include "platform/platform.h"

MemoryHost::MemoryHost() {}

std::string MemoryHost::keyOf(const std::string& path) {
  std::string key = path;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c == '/')
      c = '\\';
  }
  while (!key.empty() && key.back() == '\\')
    key.pop_back();
  return key;
}

bool MemoryHost::parentExists(const std::string& key) const {
  size_t slash = key.rfind('\\');
  if (slash == std::string::npos)
    return true;
  std::string parent = key.substr(0, slash);
  if (parent.size() == 2 && parent[1] == ':')
    return true;  // a drive's root is always there
  auto it = entries_.find(parent);
  return it != entries_.end() && it->second.kind == kDirectory;
}

void MemoryHost::addDirectory(const std::string& path) {
  std::string key = keyOf(path);
  if (key.empty() || (key.size() == 2 && key[1] == ':'))
    return;
  size_t slash = key.rfind('\\');
  if (slash != std::string::npos)
    addDirectory(path.substr(0, slash));
  Entry& entry = entries_[key];
  entry.kind = kDirectory;
  if (entry.name.empty())
    entry.name = path;
}

void MemoryHost::addFile(const std::string& path, const std::string& bytes) {
  std::string key = keyOf(path);
  size_t slash = key.rfind('\\');
  if (slash != std::string::npos)
    addDirectory(path.substr(0, slash));
  Entry entry;
  entry.name = path;
  entry.bytes = bytes;
  entries_[key] = entry;
}

void MemoryHost::addDevice(const std::string& path) {
  addFile(path, "");
  entries_[keyOf(path)].kind = kDevice;
}

void MemoryHost::remove(const std::string& path) {
  std::string key = keyOf(path);
  std::string below = key + "\\";
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->first == key || it->first.compare(0, below.size(), below) == 0)
      it = entries_.erase(it);
    else
      ++it;
  }
}

const MemoryHost::Entry* MemoryHost::find(const std::string& path) const {
  auto it = entries_.find(keyOf(path));
  return it == entries_.end() ? nullptr : &it->second;
}

MemoryHost::Entry* MemoryHost::find(const std::string& path) {
  auto it = entries_.find(keyOf(path));
  return it == entries_.end() ? nullptr : &it->second;
}

std::string MemoryHost::contents(const std::string& path) const {
  const Entry* entry = find(path);
  return entry && entry->kind == kFile ? entry->bytes : "";
}

std::vector<std::string> MemoryHost::names() const {
  std::vector<std::string> all;
  for (const auto& item : entries_)
    all.push_back(item.second.name);
  return all;
}

MemoryHost::Open* MemoryHost::handle(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

int MemoryHost::currentDirectory(char* buffer, int size) {
  if (cwd_.empty() || static_cast<int>(cwd_.size()) >= size)
    return 1;
  memcpy(buffer, cwd_.c_str(), cwd_.size() + 1);
  return 0;
}

bool MemoryHost::pathExists(const char* path) {
  std::string key = keyOf(path);
  if (key.size() == 2 && key[1] == ':')
    return true;
  if (entries_.count(key))
    return true;
  // As on MS-DOS, a file being written exists from its opening on.
  for (const auto& open : handles_)
    if (open.second.replacement && open.second.key == key)
      return true;
  return false;
}

bool MemoryHost::isDirectory(const char* path) {
  std::string key = keyOf(path);
  if (key.size() == 2 && key[1] == ':')
    return true;
  auto it = entries_.find(key);
  return it != entries_.end() && it->second.kind == kDirectory;
}

int MemoryHost::setHidden(const char* path) {
  Entry* entry = find(path);
  if (!entry || faults_.failHidden)
    return 1;
  entry->hidden = true;
  entry->readOnly = false;
  return 0;
}

int MemoryHost::fileSize(const char* path, long long* size) {
  const Entry* entry = find(path);
  if (!entry || faults_.failSize)
    return 1;
  *size = static_cast<long long>(entry->bytes.size());
  return 0;
}

int MemoryHost::deleteFile(const char* path) {
  std::string key = keyOf(path);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.kind != kFile)
    return 1;
  entries_.erase(it);
  return 0;
}

bool MemoryHost::isReadOnly(const char* path) {
  auto it = entries_.find(keyOf(path));
  return it != entries_.end() && it->second.kind == kFile && it->second.readOnly;
}

int MemoryHost::openForReading(const char* path) {
  std::string key = keyOf(path);
  if (!entries_.count(key))
    return -1;
  Open open;
  open.key = key;
  handles_[nextHandle_] = open;
  return nextHandle_++;
}

int MemoryHost::openReplacement(const char* path) {
  std::string key = keyOf(path);
  if (faults_.failReplacement || key.empty() || !parentExists(key))
    return -1;
  auto it = entries_.find(key);
  if (it != entries_.end() && (it->second.kind != kFile || it->second.readOnly))
    return -1;
  Open open;
  open.key = key;
  open.spelling = path;
  open.replacement = true;
  handles_[nextHandle_] = open;
  return nextHandle_++;
}

int MemoryHost::finishReplacement(int number, bool keep) {
  Open* open = handle(number);
  if (!open || !open->replacement)
    return 1;
  Open done = *open;
  handles_.erase(number);
  if (!keep)
    return 0;
  if (faults_.failPlace)
    return kReplaceNotPlaced;
  if (faults_.failFinish || !parentExists(done.key))
    return 1;
  auto it = entries_.find(done.key);
  if (it != entries_.end()) {
    if (it->second.kind != kFile)
      return 1;
    it->second.bytes = done.written;  // name and hidden stay
    return 0;
  }
  Entry entry;
  entry.name = done.spelling;
  entry.bytes = done.written;
  entries_[done.key] = entry;
  return 0;
}

long MemoryHost::readHandle(int number, void* buffer, long count) {
  Open* open = handle(number);
  if (!open || open->replacement || count < 0)
    return -1;
  auto it = entries_.find(open->key);
  if (it == entries_.end() || it->second.kind == kDirectory)
    return -1;
  count = faults_.readable(count);
  if (count < 0)
    return -1;
  if (it->second.kind == kDevice) {
    memset(buffer, 0, static_cast<size_t>(count));
    faults_.read += count;
    return count;
  }
  const std::string& bytes = it->second.bytes;
  if (open->position >= bytes.size())
    return 0;
  long left = static_cast<long>(bytes.size() - open->position);
  long take = count < left ? count : left;
  memcpy(buffer, bytes.data() + open->position, static_cast<size_t>(take));
  open->position += static_cast<unsigned long long>(take);
  faults_.read += take;
  return take;
}

long MemoryHost::writeHandle(int number, const void* buffer, long count) {
  Open* open = handle(number);
  if (!open || !open->replacement || count < 0)
    return -1;
  if (!faults_.writable(count))
    return -1;
  open->written.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
  faults_.written += count;
  return count;
}

int MemoryHost::seekHandle(int number, unsigned long long offset) {
  Open* open = handle(number);
  if (!open || open->replacement || faults_.failSeek)
    return 1;
  open->position = offset;
  return 0;
}

int MemoryHost::handleAtEnd(int number) {
  Open* open = handle(number);
  if (!open || open->replacement)
    return -1;
  auto it = entries_.find(open->key);
  if (it == entries_.end())
    return -1;
  if (it->second.kind != kFile)
    return 0;
  return open->position >= it->second.bytes.size() ? 1 : 0;
}

bool MemoryHost::handleIsFile(int number) {
  Open* open = handle(number);
  if (!open)
    return false;
  auto it = entries_.find(open->key);
  return it != entries_.end() && it->second.kind == kFile;
}

int MemoryHost::closeHandle(int number) {
  // Closing a replacement without finishing it throws the new contents away.
  return handles_.erase(number) ? 0 : 1;
}

long MemoryHost::writeStandardOutput(const void* buffer, long count) {
  output_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
  return count;
}

const std::string& MemoryHost::flushedOutput() {
  if (currentHost() == this)
    flushText(standardOutput());
  return output_;
}

void MemoryHost::addArchive(const std::string& path, int answer, const std::string& text,
                            const std::string& why) {
  if (!find(path))
    addFile(path, "archive bytes");
  Archive archive;
  archive.answer = answer;
  archive.text = text;
  archive.why = why;
  archives_[keyOf(path)] = archive;
}

void MemoryHost::setChanged(const std::string& path, long long when) {
  if (Entry* entry = find(path))
    entry->changed = when;
}

int MemoryHost::readArchiveDescription(const char* path, TextSpan* text, char* why) {
  archivesRead_.push_back(path);
  auto it = archives_.find(keyOf(path));
  const Entry* entry = find(path);
  if (it == archives_.end() || !entry || entry->kind != kFile)
    return kArchiveNotArchive;
  const Archive& archive = it->second;
  archiveText_ = archive.text.substr(0, kArchiveTextMost);
  *text = {archiveText_.data(), static_cast<int>(archiveText_.size())};
  size_t whyLength = archive.why.size() < kArchiveWhySize - 1 ? archive.why.size()
                                                               : kArchiveWhySize - 1;
  memcpy(why, archive.why.data(), whyLength);
  why[whyLength] = '\0';
  return archive.answer;
}

int MemoryHost::openFileListing(const char* directory, DirectoryListing* listing) {
  (void)listing;
  files_.clear();
  nextFile_ = 0;
  std::string parent = keyOf(directory);
  if (parent.size() != 2 || parent[1] != ':') {
    const Entry* entry = find(directory);
    if (!entry || entry->kind != kDirectory)
      return kListingUnreadable;
  }
  for (const auto& it : entries_) {
    size_t slash = it.first.rfind('\\');
    if (slash == std::string::npos || it.first.substr(0, slash) != parent ||
        it.second.kind != kFile)
      continue;
    files_.insert(files_.begin(), it.second.name.substr(it.second.name.find_last_of("\\/") + 1));
  }
  return kListingOpen;
}

int MemoryHost::nextListedFile(DirectoryListing* listing, char* name) {
  (void)listing;
  while (nextFile_ < files_.size()) {
    const std::string& next = files_[nextFile_++];
    if (next.size() < static_cast<size_t>(kListedNameSize)) {
      memcpy(name, next.c_str(), next.size() + 1);
      return kListedFile;
    }
  }
  return kListingDone;
}

void MemoryHost::closeFileListing(DirectoryListing* listing) {
  (void)listing;
  files_.clear();
  nextFile_ = 0;
}

int MemoryHost::changedAfter(const char* path, const char* other) {
  const Entry* a = find(path);
  const Entry* b = find(other);
  if (!a || !b)
    return -1;
  return a->changed > b->changed ? 1 : 0;
}

bool MemoryHost::findUtf8Name(const char* path, char* spelling, int size) {
  auto it = utf8Names_.find(keyOf(path));
  if (it == utf8Names_.end())
    return Host::findUtf8Name(path, spelling, size);
  if (!pathExists(path) || it->second.size() >= static_cast<size_t>(size))
    return false;
  memcpy(spelling, it->second.c_str(), it->second.size() + 1);
  return true;
}
