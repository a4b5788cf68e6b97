/*
 * Checks that a Reaper reports a finished child's status after reaping it, leaves a running child
 * alone when destroyed, and reports spawn failures from Start.
 */
#include "base/reaper.h"

#include <signal.h>

#include <future>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Reaper, ReapsAnEndedChildAndReportsItsStatus) {
  Reaper reaper;
  for (int code : {0, 3}) {
    auto child = Spawn("/bin/sh", {"sh", "-c", "exit " + std::to_string(code)});
    ASSERT_TRUE(child);
    std::promise<int> status;
    reaper.Watch(*child, [&status](int s) { status.set_value(s); });
    EXPECT_EQ(ExitCode(status.get_future().get()), code);
    // then is called only after Wait has reaped, so by the time the status arrives Signal must
    // refuse.
    EXPECT_FALSE((*child)->Signal(SIGTERM)) << "reaped";
  }
}

TEST(Reaper, DestroyedItLeavesARunningChildAlone) {
  auto sleeper = Spawn("/bin/sleep", {"sleep", "30"});
  ASSERT_TRUE(sleeper);
  bool reported = false;
  {
    Reaper reaper;
    reaper.Watch(*sleeper, [&reported](int) { reported = true; });
  }
  EXPECT_FALSE(reported);
  // The destroyed reaper stopped its wait without reaping, so the test can still signal and reap
  // the child itself.
  EXPECT_TRUE((*sleeper)->Signal(SIGKILL)) << "still ours, not reaped";
  EXPECT_EQ(ExitCode((*sleeper)->Wait()), 128 + SIGKILL);
}

TEST(Reaper, StartRunsTheProgramWithItsArguments) {
  Reaper reaper;
  // Start puts path in front of args as argv[0]; a missing program fails at spawn with the
  // system's message.
  EXPECT_FALSE(reaper.Start("/bin/true", {"ignored"}));
  EXPECT_EQ(reaper.Start("/nonexistent/program", {}).Text(),
            "fork/exec /nonexistent/program: no such file or directory");
}

}  // namespace
}  // namespace base
