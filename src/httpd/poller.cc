#include "httpd/poller.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace httpd {
namespace {

constexpr int kBatch = 64;

// Fails as the loop's io_context does when the system has no descriptor for it.
int MakeEpoll() {
  int fd = epoll_create1(EPOLL_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::system_category(), "epoll_create1");
  return fd;
}

}  // namespace

// The stream descriptor owns a duplicate, so that closing it (at Stop) leaves the set
// itself open for Add until destruction.
Poller::Poller(boost::asio::io_context& io) : fd_(MakeEpoll()), watch_(io, dup(fd_)) {}

Poller::~Poller() { close(fd_); }

namespace {

epoll_event Event(Poller::Watcher& watcher, Poller::Watch what) {
  epoll_event ev{};
  switch (what) {
    case Poller::Watch::all: ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET; break;
    case Poller::Watch::input: ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET; break;
    case Poller::Watch::none: ev.events = 0; break;
  }
  ev.data.ptr = &watcher;
  return ev;
}

}  // namespace

bool Poller::Add(int fd, Watcher& watcher) {
  epoll_event ev = Event(watcher, Watch::all);
  return epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void Poller::Change(int fd, Watcher& watcher, Watch what) {
  epoll_event ev = Event(watcher, what);
  epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &ev);
}

void Poller::Start(std::function<void()> afterBatch) {
  afterBatch_ = std::move(afterBatch);
  wait();
}

void Poller::Stop() {
  boost::system::error_code ignored;
  watch_.close(ignored);
}

void Poller::wait() {
  watch_.async_wait(boost::asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& ec) {
    if (ec) return;  // stopped
    epoll_event events[kBatch];
    int n = epoll_wait(fd_, events, kBatch, 0);
    for (int i = 0; i < n; ++i) static_cast<Watcher*>(events[i].data.ptr)->OnReady(events[i].events);
    afterBatch_();
    wait();
  });
}

}  // namespace httpd
