/*
 * Starts child processes with posix_spawn and reaps each exactly once. Child's mutex guards
 * reaped_ and status_: Wait blocks outside it and then reaps under it, and Signal sends only under
 * it while the child is not yet reaped.
 */
#include "base/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

// Passed to the child when no environment is given.
extern char** environ;

namespace base {

int Child::Wait() {
  // Blocking in waitpid outside the lock lets Signal run meanwhile; waitid with WNOWAIT
  // keeps the pid ours until the lock is taken to reap it.
  {
    std::lock_guard lock(mu_);
    if (reaped_) return status_;
  }
  siginfo_t info{};
  // Retries only on EINTR; any other failure falls through to waitpid.
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(mu_);
  // Two threads can both return from waitid; only the first to take the lock reaps, and the second
  // returns the stored status.
  if (!reaped_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
    reaped_ = true;
  }
  return status_;
}

bool Child::Signal(int sig) {
  std::lock_guard lock(mu_);
  return !reaped_ && kill(pid_, sig) == 0;
}

Result<std::shared_ptr<Child>> Spawn(const std::string& path, const std::vector<std::string>& argv,
                                     const std::vector<std::string>* env, Stdio stdio) {
  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  // The pointers borrow the strings of argv, which outlive the posix_spawn call; the const_cast
  // suits posix_spawn's char* array.
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  std::vector<char*> cenv;
  if (env != nullptr) {
    cenv.reserve(env->size() + 1);
    for (const std::string& e : *env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The index is the target descriptor (0, 1, 2); a negative entry leaves that stream inherited.
  const int fds[3] = {stdio.in, stdio.out, stdio.err};
  for (int target = 0; target < 3; ++target) {
    if (fds[target] >= 0) posix_spawn_file_actions_adddup2(&actions, fds[target], target);
  }
  // The child starts with default signal handling, whatever this process has blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, cargv.data(),
                       env != nullptr ? cenv.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error code rather than setting errno.
  if (rc != 0) return Fail(SystemError("fork/exec " + path, rc));
  return std::make_shared<Child>(pid);
}

int ExitCode(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // For example, a child killed by SIGKILL (9) gives 137; any other status, such as a stopped
  // child, gives -1.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

}  // namespace base
