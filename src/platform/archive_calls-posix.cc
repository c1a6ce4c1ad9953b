#include "platform/archive_calls.h"

#include <dlfcn.h>

namespace {

ArchiveCalls g_calls;
bool g_tried = false;
bool g_loaded = false;

// Debian's libarchive13 (the package depends on it), by its soname: the
// one whose functions archive_calls.h was built against.
bool load() {
  void* library = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
  if (!library)
    return false;
  bool all = true;
#define BLURBIT_ARCHIVE_CALL_LOAD(name)                                     \
  g_calls.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  all = all && g_calls.name != nullptr;
  BLURBIT_ARCHIVE_CALLS(BLURBIT_ARCHIVE_CALL_LOAD)
#undef BLURBIT_ARCHIVE_CALL_LOAD
  return all;
}

}  // namespace

const ArchiveCalls* archiveCalls() {
  if (!g_tried) {
    g_tried = true;
    g_loaded = load();
  }
  return g_loaded ? &g_calls : nullptr;
}
