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

Host* currentHost() {
  return g_installed ? g_installed : systemHost();
}

void useHost(Host* host) {
  g_installed = host;
}
