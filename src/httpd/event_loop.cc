/*
 * An epoll event loop. Sockets are watched edge-triggered with their Watcher as the event data,
 * and an eventfd carrying a null pointer wakes the loop for tasks posted from other threads. Each
 * turn of Run does four things in order: it handles up to a batch of events, runs the tasks that
 * were ready, runs the timers that are due, and calls afterTurn. Post from the loop's own thread
 * appends straight to ready_; from any other thread it locks, queues the task, and writes the
 * eventfd once per batch. Timers sit in an unsorted vector that is scanned on each turn.
 */
#include "httpd/event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace httpd {
namespace {

// At most 64 events per wait; any others are reported on later turns.
constexpr int kBatch = 64;

int Check(int fd, const char* what) {
  if (fd < 0) throw std::system_error(errno, std::system_category(), what);
  return fd;
}

epoll_event Event(EventLoop::Watcher* watcher, EventLoop::Watch what) {
  epoll_event ev{};
  switch (what) {
    // Edge-triggered, so a watcher hears of readiness only when it changes.
    case EventLoop::Watch::all: ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET; break;
    case EventLoop::Watch::input: ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET; break;
    // No events keeps the socket registered but quiet, apart from the error and hang-up events
    // epoll always reports.
    case EventLoop::Watch::none: ev.events = 0; break;
  }
  ev.data.ptr = watcher;
  return ev;
}

}  // namespace

EventLoop::EventLoop()
    : fd_(Check(epoll_create1(EPOLL_CLOEXEC), "epoll_create1")),
      wake_(Check(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd")) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = nullptr;  // the wake-up, told apart from the watchers
  epoll_ctl(fd_, EPOLL_CTL_ADD, wake_, &ev);
}

EventLoop::~EventLoop() {
  close(wake_);
  close(fd_);
}

bool EventLoop::Add(int fd, Watcher& watcher) {
  epoll_event ev = Event(&watcher, Watch::all);
  return epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void EventLoop::Change(int fd, Watcher& watcher, Watch what) {
  epoll_event ev = Event(&watcher, what);
  epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &ev);
}

bool EventLoop::AddListening(int fd, Watcher& watcher) {
  epoll_event ev{};
  // EPOLLEXCLUSIVE keeps several loops watching one listening socket from all being woken for a
  // single connection.
  ev.events = EPOLLIN | EPOLLET | EPOLLEXCLUSIVE;
  ev.data.ptr = &watcher;
  return epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void EventLoop::Post(std::function<void()> task) {
  if (std::this_thread::get_id() == runner_.load()) {
    ready_.push_back(std::move(task));
    return;
  }
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    posted_.push_back(std::move(task));
    // Only the first post since the last takePosted writes the eventfd; later ones ride on that
    // wake-up.
    wake = !std::exchange(wakeSent_, true);
  }
  if (wake) {
    uint64_t one = 1;
    (void)write(wake_, &one, sizeof one);
  }
}

void EventLoop::At(Clock::time_point when, std::function<void()> task) {
  // Unlike Post, this takes no lock, and neither does CancelTimers.
  timers_.push_back({when, std::move(task)});
}

void EventLoop::CancelTimers() { timers_.clear(); }

void EventLoop::Quit() {
  quit_ = true;
  // The empty task wakes the loop so that it sees quit_.
  Post([] {});  // wakes the loop if it waits
}

void EventLoop::Run(const std::function<void()>& afterTurn) {
  // Recorded so that Post can tell calls from the loop's own thread.
  runner_ = std::this_thread::get_id();
  epoll_event events[kBatch];
  while (!quit_) {
    int n = epoll_wait(fd_, events, kBatch, waitMillis());
    for (int i = 0; i < n; ++i) {
      if (events[i].data.ptr == nullptr) {
        takePosted();
      } else {
        static_cast<Watcher*>(events[i].data.ptr)->OnReady(events[i].events);
      }
    }
    // Tasks posted meanwhile (here too) run after the events, and theirs in the next turn.
    std::vector<std::function<void()>> tasks;
    // Swapping first sends tasks posted by these tasks into a fresh ready_, and waitMillis then
    // returns 0 for the next turn.
    tasks.swap(ready_);
    for (auto& task : tasks) task();
    runDue();
    afterTurn();
  }
}

// Milliseconds to wait for events: none while tasks are ready, else until the next timer.
int EventLoop::waitMillis() const {
  if (!ready_.empty()) return 0;
  if (timers_.empty()) return -1;
  auto next = std::min_element(timers_.begin(), timers_.end(),
                               [](const Timer& a, const Timer& b) { return a.when < b.when; })->when;
  // Rounding up makes a timer 0.4 ms away wait 1 ms rather than 0, which would spin. The clamp
  // turns past times into 0 and caps the wait at 60 s.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60'000));
}

void EventLoop::takePosted() {
  uint64_t count;
  (void)read(wake_, &count, sizeof count);
  std::lock_guard lock(mu_);
  for (auto& task : posted_) ready_.push_back(std::move(task));
  posted_.clear();
  wakeSent_ = false;
}

void EventLoop::runDue() {
  auto now = Clock::now();
  std::vector<Timer> due;
  for (auto it = timers_.begin(); it != timers_.end();) {
    // Due timers are moved out before any runs, so a task that adds or clears timers does not
    // disturb this scan; timers it adds run on a later turn.
    if (it->when <= now) {
      due.push_back(std::move(*it));
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& timer : due) timer.task();
}

}  // namespace httpd
