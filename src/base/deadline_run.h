// Runs a program to its end or to a deadline, whichever comes first, and collects what it
// writes on standard output. Its standard input and error are /dev/null. At the deadline
// the child is killed; either way it is reaped before the call returns.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"

namespace base {

struct Finished {
  int waitStatus = 0;  // as waitpid gives it
  bool timedOut = false;
  std::string output;
};

// argv[0] is what the child sees as its name; path is what runs. Fails only when the
// program cannot be started.
Result<Finished> RunWithDeadline(const std::string& path, const std::vector<std::string>& argv,
                                 std::chrono::milliseconds deadline);

}  // namespace base
