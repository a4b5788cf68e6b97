// Owned background waits for child processes. Watch follows a child on a thread of its own
// until the child ends, reaps it and calls then with its wait status. Destroying the reaper
// stops the waits still going and joins their threads: a child still running then is left
// alone (neither waited for nor signalled) and its then is not called. The reaper must be
// the only waiter of the children it watches.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/process.h"
#include "base/task_group.h"

namespace base {

class Reaper {
 public:
  void Watch(std::shared_ptr<Child> child, std::function<void(int status)> then = nullptr);
  // Starts path with args and watches it, without waiting for it.
  Error Start(const std::string& path, const std::vector<std::string>& args);

 private:
  TaskGroup waits_;
};

}  // namespace base
