// Child processes. Spawn starts a program by absolute path with posix_spawn; since every
// descriptor this program opens is close-on-exec, the child inherits only the three
// standard streams it is given. A Child is reaped exactly once, and a signal is only ever
// sent while the child is known not to have been reaped (so never to a reused pid).
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"

namespace base {

// Descriptors for the child's standard streams; -1 inherits the parent's.
struct Stdio {
  int in = -1;
  int out = -1;
  int err = -1;
};

class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  // Waits for the child to end and returns its wait status (as waitpid gives it).
  int Wait();
  // Sends sig unless the child has been reaped; true when it was sent.
  bool Signal(int sig);

 private:
  const pid_t pid_;
  std::mutex mu_;
  bool reaped_ = false;
  int status_ = 0;
};

// argv[0] is what the child sees as its name; path is what runs. env, when given,
// replaces the environment.
Result<std::shared_ptr<Child>> Spawn(const std::string& path, const std::vector<std::string>& argv,
                                     const std::vector<std::string>* env = nullptr,
                                     Stdio stdio = {});

// The exit code of a wait status, or 128 + the signal number for a killed child.
int ExitCode(int waitStatus);

}  // namespace base
