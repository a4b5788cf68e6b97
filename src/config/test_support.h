// Helpers for the tests of this folder: a scratch folder, and a real write failure that
// also strikes root (who passes every permission check).
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <string>

#include "base/temp_dir.h"

namespace config {

using base::TempDir;

// While alive, a write that takes any file past `bytes` fails with EFBIG (SIGXFSZ is
// ignored so the failure comes back as an error). Keep it alive only around the call under
// test: it also limits the test's own output when that goes to a file.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

}  // namespace config
