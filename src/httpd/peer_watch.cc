/*
 * Keeps one process-wide epoll set, created on first use with a detached thread that waits on it,
 * and maps each watched descriptor to the stop_source of its handler. Guard adds the descriptor on
 * construction and removes it on destruction. Both happen under the mutex the thread holds while
 * it signals, so once a Guard is gone its source gets no further stop request.
 */
#include "httpd/peer_watch.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace httpd {
namespace {

class Watcher {
 public:
  static Watcher& Get() {
    // Never destroyed: handlers on detached connection threads may outlive static teardown.
    static Watcher* w = new Watcher();
    return *w;
  }

  void Add(int fd, std::stop_source source) {
    std::lock_guard lock(mu_);
    sources_[fd] = std::move(source);
    epoll_event ev{};
    // EPOLLRDHUP without EPOLLIN wakes only on a peer hang-up, not on data. EPOLLONESHOT disarms
    // the descriptor after its first report, so a closed socket is not reported again and again.
    ev.events = EPOLLRDHUP | EPOLLONESHOT;
    ev.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  }

  void Remove(int fd) {
    std::lock_guard lock(mu_);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    sources_.erase(fd);
  }

 private:
  Watcher() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    std::thread([this] { loop(); }).detach();
  }

  void loop() {
    epoll_event events[64];
    for (;;) {
      // A timeout of -1 blocks until an event arrives. EINTR just loops, and any other error ends
      // the thread.
      int n = epoll_wait(epoll_, events, 64, -1);
      if (n < 0 && errno != EINTR) return;
      std::lock_guard lock(mu_);
      for (int i = 0; i < n; ++i) {
        // The descriptor may have been removed after epoll_wait returned, so a failed lookup is
        // skipped.
        auto it = sources_.find(events[i].data.fd);
        if (it != sources_.end()) it->second.request_stop();
      }
    }
  }

  const int epoll_;
  std::mutex mu_;
  std::unordered_map<int, std::stop_source> sources_;
};

}  // namespace

PeerWatch::Guard::Guard(int fd, std::stop_source source) : fd_(fd) {
  Watcher::Get().Add(fd, std::move(source));
}

PeerWatch::Guard::~Guard() { Watcher::Get().Remove(fd_); }

}  // namespace httpd
