// Installs a test host for as long as the object lives.
#ifndef BLURBIT_TESTS_HOST_IN_USE_H_
#define BLURBIT_TESTS_HOST_IN_USE_H_

#include "platform/host.h"
#include "platform/platform.h"

/// Puts the machine's own host back after.  Open streams are closed and
/// standard output is flushed at both ends, so that nothing written before
/// reaches the wrong host.
class HostInUse {
 public:
  explicit HostInUse(Host* host) {
    closeAllText();
    useHost(host);
  }
  ~HostInUse() {
    closeAllText();
    useHost(nullptr);
  }
  HostInUse(const HostInUse&) = delete;
  HostInUse& operator=(const HostInUse&) = delete;
};

#endif  // BLURBIT_TESTS_HOST_IN_USE_H_
