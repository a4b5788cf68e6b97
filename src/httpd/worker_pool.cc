/*
 * Runs tasks on threads made on demand, up to maxThreads_, all sharing one queue under mu_. TryRun
 * leaves a task for a waiting thread when more threads are idle than tasks are queued. Otherwise
 * it starts a new thread or refuses. Stop sets stopping_, wakes every waiter and joins the
 * threads, which empty the queue before they return.
 */
#include "httpd/worker_pool.h"

namespace httpd {

bool WorkerPool::TryRun(std::function<void()> task) {
  std::unique_lock lock(mu_);
  if (stopping_) return false;
  // Comparing with the queue length keeps two tasks from counting on the same idle thread.
  if (idle_ > tasks_.size()) {
    tasks_.push_back(std::move(task));
    lock.unlock();
    ready_.notify_one();
    return true;
  }
  if (threads_.size() >= maxThreads_) return false;
  tasks_.push_back(std::move(task));
  threads_.emplace_back([this] { work(); });
  return true;
}

void WorkerPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (tasks_.empty()) {
      if (stopping_) return;
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      --idle_;
      continue;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what the task holds is released outside the lock
    lock.lock();
  }
}

void WorkerPool::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    threads.swap(threads_);
  }
  ready_.notify_all();
  for (auto& t : threads) t.join();
}

}  // namespace httpd
