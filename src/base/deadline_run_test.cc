/*
 * Runs /bin/sh three ways. The first exits with 4 after writing to both streams, which shows that
 * only standard output is collected and that the status is kept. The second sleeps past a 200 ms
 * deadline and dies by SIGKILL, keeping the output it wrote earlier. The third names a missing
 * program, and that call fails.
 */
#include "base/deadline_run.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(RunWithDeadline, CollectsOutputAndStatus) {
  auto r = RunWithDeadline("/bin/sh", {"sh", "-c", "echo out; echo err >&2; exit 4"}, 5s);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->timedOut);
  EXPECT_EQ(r->output, "out\n");
  ASSERT_TRUE(WIFEXITED(r->waitStatus));
  EXPECT_EQ(WEXITSTATUS(r->waitStatus), 4);
}

TEST(RunWithDeadline, KillsAChildThatOutlivesTheDeadline) {
  auto r = RunWithDeadline("/bin/sh", {"sh", "-c", "echo early; exec sleep 30"}, 200ms);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->timedOut);
  EXPECT_EQ(r->output, "early\n");
  ASSERT_TRUE(WIFSIGNALED(r->waitStatus));
  EXPECT_EQ(WTERMSIG(r->waitStatus), SIGKILL);
}

TEST(RunWithDeadline, FailsWhenTheProgramCannotStart) {
  EXPECT_FALSE(RunWithDeadline("/nonexistent/program", {"program"}, 1s));
}

}  // namespace
}  // namespace base
