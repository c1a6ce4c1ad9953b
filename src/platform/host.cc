#include "platform/host.h"

namespace {
Host* g_installed = nullptr;
}

Host* currentHost() {
  return g_installed ? g_installed : systemHost();
}

void useHost(Host* host) {
  g_installed = host;
}
