/*
 * Checks that every task runs and that destroying the group stops a waiting task and joins it.
 */
#include "base/task_group.h"

#include <future>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(TaskGroup, RunsEachTask) {
  TaskGroup group;
  std::promise<int> first, second;
  group.Run([&](std::stop_token) { first.set_value(1); });
  group.Run([&](std::stop_token) { second.set_value(2); });
  EXPECT_EQ(first.get_future().get() + second.get_future().get(), 3);
}

TEST(TaskGroup, DestroyingItStopsAndJoinsWhatStillRuns) {
  std::atomic<bool> stopped = false;
  {
    TaskGroup group;
    group.Run([&](std::stop_token stop) {
      std::mutex mu;
      std::condition_variable_any cv;
      std::unique_lock lock(mu);
      // The predicate never turns true, so only the destructor's stop request ends this wait.
      cv.wait(lock, stop, [] { return false; });
      stopped = true;
    });
  }
  // This holds only if the destructor joined the thread after requesting its stop.
  EXPECT_TRUE(stopped) << "joined after its stop";
}

}  // namespace
}  // namespace base
