// An event loop on one thread (internal to the server): sockets registered once in an
// epoll set, edge-triggered, whose watchers are told of every change in their readiness;
// tasks posted from any thread; and timers. A connection that waits to read or write makes
// no system call for it (a general-purpose reactor re-arms its socket for every wait, one
// call per request), and a listening socket that several loops share wakes only one of
// them for a new connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace httpd {

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;

  class Watcher {
   public:
    // events: the EPOLL* bits of what happened (readable, writable, hang-up, error).
    virtual void OnReady(uint32_t events) = 0;

   protected:
    ~Watcher() = default;
  };

  // What a socket is watched for: everything (data, room to write, hang-up), only data and
  // hang-up, or nothing (while another thread serves it, so that its traffic wakes no loop).
  enum class Watch { all, input, none };

  // Throws std::system_error when the system has no descriptor for it, as making a thread
  // would.
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Watches fd for everything until it is closed; false (errno set) when it cannot. A socket
  // that is ready already is reported in the next turn, as it is after Change.
  bool Add(int fd, Watcher& watcher);
  void Change(int fd, Watcher& watcher, Watch what);
  // Watches a listening socket that other loops watch too: while connections wait on it,
  // it is reported on every turn, and a new one wakes one sleeping loop, not all.
  bool AddListening(int fd, Watcher& watcher);

  // Runs task on the loop's thread, after what is running now; from any thread.
  void Post(std::function<void()> task);
  // Runs task on the loop's thread once when has come; from that thread.
  void At(Clock::time_point when, std::function<void()> task);
  // Drops the timers that have not run.
  void CancelTimers();

  // Turns until Quit: waits for events, due timers or posted tasks and runs them. afterTurn
  // runs at the end of each turn.
  void Run(const std::function<void()>& afterTurn);
  // Ends Run after the current turn; from any thread.
  void Quit();

 private:
  struct Timer {
    Clock::time_point when;
    std::function<void()> task;
  };

  int waitMillis() const;
  void takePosted();
  void runDue();

  int fd_;
  int wake_;  // an eventfd: posts from other threads wake the loop through it
  std::atomic<std::thread::id> runner_;
  std::mutex mu_;
  std::vector<std::function<void()>> posted_;  // guarded by mu_
  bool wakeSent_ = false;                      // guarded by mu_
  std::vector<std::function<void()>> ready_;   // the loop thread's own posts
  std::vector<Timer> timers_;
  std::atomic<bool> quit_ = false;
};

}  // namespace httpd
