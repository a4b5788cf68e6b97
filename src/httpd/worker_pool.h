// Threads for handlers that may block, made as needed up to a limit and reused: an idle
// thread waits for the next task instead of ending. Stop lets the running tasks finish,
// refuses new ones and joins every thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace httpd {

class WorkerPool {
 public:
  explicit WorkerPool(size_t maxThreads) : maxThreads_(maxThreads) {}
  ~WorkerPool() { Stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs task on a pool thread; false (and task dropped) when every thread is busy or the
  // pool has stopped.
  bool TryRun(std::function<void()> task);
  void Stop();

 private:
  void work();

  const size_t maxThreads_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace httpd
