#include "platform/host.h"

#include <string.h>

namespace {
Host* g_installed = nullptr;
}

bool copyLastName(const char* path, char* spelling, int size) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || (p == path + 1 && *p == ':'))
      name = p + 1;
  size_t length = strlen(name);
  if (length >= static_cast<size_t>(size))
    return false;
  memcpy(spelling, name, length + 1);
  return true;
}

bool identityOfText(const char* path, DirectoryIdentity* identity) {
  size_t length = strlen(path);
  // "X:\" and "\" keep their separator; other paths lose a final one.
  while (length > 1 && (path[length - 1] == '\\' || path[length - 1] == '/') &&
         !(length == 3 && path[1] == ':'))
    --length;
  if (length == 0)
    return false;
  // Three hashes of the folded text and its length: two paths of a run that
  // differ give the same four words about never.
  uint32_t fnv = 2166136261u;
  uint32_t djb = 5381u;
  uint32_t sdbm = 0u;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c >= 'a' && c <= 'z')
      c = static_cast<unsigned char>(c - 'a' + 'A');
    else if (c == '/')
      c = '\\';
    fnv = (fnv ^ c) * 16777619u;
    djb = djb * 33u + c;
    sdbm = c + (sdbm << 6) + (sdbm << 16) - sdbm;
  }
  identity->words[0] = fnv;
  identity->words[1] = djb;
  identity->words[2] = sdbm;
  identity->words[3] = static_cast<uint32_t>(length);
  return true;
}

Host* currentHost() {
  return g_installed ? g_installed : systemHost();
}

void useHost(Host* host) {
  g_installed = host;
}

int readArchiveDescription(const char* path, TextSpan* text, char* why) {
  return currentHost()->readArchiveDescription(path, text, why);
}
