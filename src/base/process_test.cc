#include "base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Process, ExitStatusAndSignals) {
  auto ok = Spawn("/bin/sh", {"sh", "-c", "exit 3"});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ExitCode((*ok)->Wait()), 3);
  EXPECT_FALSE((*ok)->Signal(SIGTERM)) << "a reaped child is never signalled";

  auto sleeper = Spawn("/bin/sleep", {"sleep", "30"});
  ASSERT_TRUE(sleeper);
  EXPECT_TRUE((*sleeper)->Signal(SIGKILL));
  EXPECT_EQ(ExitCode((*sleeper)->Wait()), 128 + SIGKILL);
}

TEST(Process, ChildSeesOnlyStandardStreams) {
  // High, distinctive numbers, so that ls's own descriptor cannot be mistaken for them.
  auto high = [](int fd) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 200);
    close(fd);
    return moved;
  };
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  p[0] = high(p[0]);
  p[1] = high(p[1]);
  int extra = high(open("/dev/null", O_RDONLY | O_CLOEXEC));
  // The child lists its open descriptors on the pipe.
  auto c = Spawn("/bin/sh", {"sh", "-c", "ls /proc/self/fd"}, nullptr, Stdio{-1, p[1], -1});
  ASSERT_TRUE(c);
  close(p[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(ExitCode((*c)->Wait()), 0);
  // Descriptors this test opened close-on-exec must not reach the child.
  for (int fd : {p[0], p[1], extra}) {
    EXPECT_EQ(("\n" + out).find("\n" + std::to_string(fd) + "\n"), std::string::npos) << fd << " in\n" << out;
  }
  close(p[0]);
  close(extra);
}

TEST(Process, MissingProgramFails) {
  auto c = Spawn("/nonexistent/prog", {"prog"});
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(), "fork/exec /nonexistent/prog: no such file or directory");
}

}  // namespace
}  // namespace base
