#include "base/reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace base {
namespace {

// Blocks until the child ends (true) or stop is requested (false). Without pidfds or an
// eventfd it cannot be stopped and simply reports the child's end.
bool waitForEnd(const Child& child, std::stop_token stop) {
  // Through syscall: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child.Pid(), 0));
  if (pidfd < 0) return true;
  const int wake = eventfd(0, EFD_CLOEXEC);
  if (wake < 0) {
    close(pidfd);
    return true;
  }
  bool ended = false;
  {
    std::stop_callback onStop(stop, [wake] {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
    });
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {wake, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    ended = (fds[0].revents & POLLIN) != 0;
  }
  close(wake);
  close(pidfd);
  return ended;
}

}  // namespace

void Reaper::Watch(std::shared_ptr<Child> child, std::function<void(int status)> then) {
  waits_.Run([child = std::move(child), then = std::move(then)](std::stop_token stop) {
    if (!waitForEnd(*child, stop)) return;
    const int status = child->Wait();
    if (then) then(status);
  });
}

Error Reaper::Start(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  auto child = Spawn(path, argv);
  if (!child) return child.error();
  Watch(*child);
  return {};
}

}  // namespace base
