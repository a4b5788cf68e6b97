// Background tasks owned by whoever holds the group, so that none outlives its owner. Each
// task runs on a thread of its own and receives a stop token; destroying the group requests
// every task still running to stop and joins it. Threads of finished tasks are released at
// the next Run.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace base {

class TaskGroup {
 public:
  TaskGroup() = default;
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void Run(std::function<void(std::stop_token)> task);

 private:
  struct Task {
    std::atomic<bool> done = false;
    std::jthread thread;
  };
  std::mutex mu_;
  std::list<Task> tasks_;
};

}  // namespace base
