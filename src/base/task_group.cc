/*
 * Runs each task on a jthread of its own, held in a list until the task is done and reaped.
 */
#include "base/task_group.h"

namespace base {

TaskGroup::~TaskGroup() {
  std::lock_guard lock(mu_);
  for (Task& t : tasks_) t.thread.request_stop();
  tasks_.clear();  // joins
}

void TaskGroup::Run(std::function<void(std::stop_token)> task) {
  std::lock_guard lock(mu_);
  // Erasing an entry destroys its jthread, which joins a thread already past its task.
  std::erase_if(tasks_, [](const Task& t) { return t.done.load(); });
  Task& t = tasks_.emplace_back();
  t.thread = std::jthread([&done = t.done, task = std::move(task)](std::stop_token stop) {
    task(stop);
    done = true;
  });
}

}  // namespace base
