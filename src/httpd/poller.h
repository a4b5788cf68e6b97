// Readiness of an event loop's sockets (internal to the server). Each socket is registered
// once, edge-triggered, and its watcher is told of every change, so a connection that waits
// to read or write makes no system call for it (an Asio wait re-arms its socket each time,
// one call per request). The loop watches the whole set as one descriptor and delivers a
// batch of events at a time.
#pragma once

#include <cstdint>
#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

namespace httpd {

class Poller {
 public:
  class Watcher {
   public:
    // events: the EPOLL* bits of what happened (readable, writable, hang-up, error).
    virtual void OnReady(uint32_t events) = 0;

   protected:
    ~Watcher() = default;
  };

  explicit Poller(boost::asio::io_context& io);
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // What a socket is watched for: everything (data, room to write, hang-up), only data and
  // hang-up, or nothing (while another thread serves it, so that its traffic wakes no loop).
  enum class Watch { all, input, none };

  // Watches fd for everything until it is closed; false (errno set) when it cannot. A socket
  // that is ready already is reported in the next batch, as it is after Change.
  bool Add(int fd, Watcher& watcher);
  void Change(int fd, Watcher& watcher, Watch what);
  // Delivers batches until Stop; afterBatch runs after each.
  void Start(std::function<void()> afterBatch);
  void Stop();

 private:
  void wait();

  int fd_;
  boost::asio::posix::stream_descriptor watch_;
  std::function<void()> afterBatch_;
};

}  // namespace httpd
