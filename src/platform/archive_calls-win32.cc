#include "platform/archive_calls.h"

namespace {

#define BLURBIT_ARCHIVE_CALL_POINTER(name) &::name,
const ArchiveCalls g_calls = {BLURBIT_ARCHIVE_CALLS(BLURBIT_ARCHIVE_CALL_POINTER)};
#undef BLURBIT_ARCHIVE_CALL_POINTER

}  // namespace

// Linked in statically: always there.
const ArchiveCalls* archiveCalls() {
  return &g_calls;
}
