/*
 * Spawns the program with standard output on a pipe and its other streams on /dev/null. It then
 * polls the pipe until end of file or until the single deadline passes, kills the child at the
 * deadline and reaps it in either case.
 */
#include "base/deadline_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/process.h"

namespace base {

Result<Finished> RunWithDeadline(const std::string& path, const std::vector<std::string>& argv,
                                 std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;
  // The end time is computed once, so each retry after EINTR waits only for the time that is left.
  const Clock::time_point end = Clock::now() + deadline;
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return Fail(SystemError("pipe", errno));
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  auto child = Spawn(path, argv, nullptr, Stdio{null, p[1], null});
  if (null >= 0) close(null);
  // The parent closes its copy of the write end; while it held one, read would never see end of
  // file.
  close(p[1]);
  if (!child) {
    close(p[0]);
    return Fail(child.error());
  }
  Finished out;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd pfd{p[0], POLLIN, 0};
    // With no time left, poll is skipped and ready is 0, which takes the timeout branch.
    int ready = left.count() > 0 ? poll(&pfd, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      out.timedOut = true;
      (*child)->Signal(SIGKILL);
      break;
    }
    ssize_t n = read(p[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means every writer has closed the pipe, normally because the child exited; other
    // read errors also end the loop.
    if (n <= 0) break;
    out.output.append(buf, static_cast<size_t>(n));
  }
  close(p[0]);
  out.waitStatus = (*child)->Wait();
  return out;
}

}  // namespace base
