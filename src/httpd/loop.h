// What an httpd::Server's connections share (internal to the server): the handler and its
// routing, the limits, the pool, and the event loop each connection lives on. A loop's
// fields are touched only from its own thread.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "httpd/exchange.h"
#include "httpd/poller.h"
#include "httpd/server.h"
#include "httpd/worker_pool.h"

namespace httpd {

class Connection;

struct Shared {
  Shared(Handler h, Server::Routing r, Server::Limits l)
      : handler(std::move(h)), mayBlock(std::move(r)), limits(l), pool(l.maxPoolRequests) {}
  const Handler handler;
  const Server::Routing mayBlock;
  const Server::Limits limits;
  WorkerPool pool;
  std::atomic<bool> stopping = false;
  // This end's "ip:port" when every connection shares it (the listener's address is not
  // a wildcard); empty otherwise.
  std::string localAddr;
};

struct Loop {
  explicit Loop(Shared& s) : shared(s) {}
  Shared& shared;
  boost::asio::io_context io{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work =
      boost::asio::make_work_guard(io);
  Poller poller{io};
  // This loop's own descriptor of the listening socket, told when connections wait on it.
  struct Listening final : Poller::Watcher {
    int fd = -1;
    std::function<void()> onReady;
    void OnReady(uint32_t) override { onReady(); }
  } listening;
  boost::asio::steady_timer acceptRetry{io};
  boost::asio::steady_timer sweep{io};
  std::list<std::shared_ptr<Connection>> connections;
  // Closed connections, kept until the poller's batch that may still name them is over.
  std::vector<std::shared_ptr<Connection>> closed;
  size_t maxConnections = 0;
  std::thread thread;
  // The read buffer, lent to the connection that reads: a connection keeps one of its own
  // only while it holds input it has not dealt with, so an idle one holds none.
  boost::beast::flat_buffer input;
  // The reply of the handler running on the loop, in buffers kept from reply to reply (a
  // reply is sent, or what the socket did not take is copied, before the next one starts).
  Exchange::Buffers replies;

  void ClearReplies() {
    for (std::string* b : {&replies.body, &replies.reply}) {
      b->clear();
      if (b->capacity() > kKeptReply) std::string().swap(*b);
    }
  }
  // Larger replies (big files) give their memory back.
  static constexpr size_t kKeptReply = size_t{256} * 1024;
};

}  // namespace httpd
