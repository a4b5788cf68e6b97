// One HTTP/1.x connection on an event loop (internal to the server). It reads a head on
// the loop, runs the handler on the loop or hands the request to the pool, sends the reply,
// and reads the next head while both sides keep the connection. The loop's list owns it.
// The socket is non-blocking and read and written with plain calls; the loop's poller says
// when it becomes ready, so serving a request costs no system call it does not need.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/beast/core/flat_buffer.hpp>

#include "httpd/exchange.h"
#include "httpd/loop.h"
#include "httpd/poller.h"
#include "httpd/request_parser.h"

namespace httpd {

class Connection final : public std::enable_shared_from_this<Connection>, public Poller::Watcher {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes fd, a connected stream socket.
  Connection(Loop& loop, int fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts serving; the connection is already in the loop's list at place.
  void Begin(std::list<std::shared_ptr<Connection>>::iterator place);
  // Ends the connection for a stopping server; a request on the pool is told to stop.
  void Abort();
  void Close();
  void OnReady(uint32_t events) override;

  // Waiting for a head with nothing of it read yet.
  bool Idle() const { return phase_ == Phase::head && !headStarted_; }
  bool Expired(Clock::time_point now) const { return phase_ != Phase::pool && now >= deadline_; }
  Clock::time_point Since() const { return since_; }

 private:
  // queued: a pipelined request waits for its turn on the loop.
  enum class Phase { head, loopWrite, pool, queued, linger, closed };
  enum class Received { data, none, closed };

  void readHead();
  void readMore();
  Received receive();
  void returnInput();
  bool parseHead();
  void dispatch();
  void reject(std::string_view reply);
  bool runHandler();
  void runOnLoop(Exchange::Head head);
  void runOnPool(Exchange::Head head);
  void finishOnPool(bool expectContinue);
  void afterPool();
  void checkPeer();
  void sendThen(std::span<const std::string_view> reply, bool keepOpen);
  void next(bool keepOpen);
  void linger();
  void drain();

  Loop& loop_;
  Shared& shared_;
  int fd_;
  SocketIO io_;
  std::list<std::shared_ptr<Connection>>::iterator place_;
  boost::beast::flat_buffer buf_;
  std::optional<RequestParser> parser_;
  std::optional<Request> request_;
  std::optional<Exchange> exchange_;
  std::string out_;  // what the socket did not take at once
  std::string localAddr_;
  Phase phase_ = Phase::head;
  bool headStarted_ = false;
  bool keepOpen_ = false;  // whether the connection carries another request after this reply
  // The socket may hold data. A read that leaves it empty clears this, and the poller sets
  // it again when more comes, so a read is tried only when it can succeed. A new connection
  // waits for the poller, which reports data that came before it was watched.
  bool readable_ = false;
  // The client has closed its side (or the connection failed): reads end in that, and no
  // further readiness comes.
  bool peerDone_ = false;
  // A hang-up of the client stops the request on the pool (its whole body is read, so the
  // handler's own reads would not see one).
  bool watchPeer_ = false;
  Clock::time_point deadline_;
  Clock::time_point lingerEnd_;
  Clock::time_point since_ = Clock::now();
};

}  // namespace httpd
