// One HTTP/1.x connection on an event loop (internal to the server). It reads a head on
// the loop, runs the handler on the loop or hands the request to the pool, sends the reply,
// and reads the next head while both sides keep the connection. The loop's list owns it.
// The socket is non-blocking and read and written with plain calls; the loop only says
// when it is ready, so a connection costs no system call it does not need.
#pragma once

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "httpd/exchange.h"
#include "httpd/loop.h"
#include "httpd/request_parser.h"

namespace httpd {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;

  Connection(Loop& loop, boost::asio::ip::tcp::socket socket);
  // Starts serving; the connection is already in the loop's list at place.
  void Begin(std::list<std::shared_ptr<Connection>>::iterator place);
  // Ends the connection for a stopping server; a request on the pool is told to stop.
  void Abort();
  void Close();

  // Waiting for a head with nothing of it read yet.
  bool Idle() const { return phase_ == Phase::head && !headStarted_; }
  bool Expired(Clock::time_point now) const { return phase_ != Phase::pool && now >= deadline_; }
  Clock::time_point Since() const { return since_; }

 private:
  enum class Phase { head, loopWrite, pool, linger, closed };

  enum class Received { data, none, closed };

  void readHead();
  void readMore();
  void awaitReadable();
  Received receive();
  bool parseHead();
  void dispatch();
  void reject(std::string_view reply);
  bool runHandler();
  void runOnLoop(Exchange::Head head);
  void runOnPool(Exchange::Head head);
  void finishOnPool(bool expectContinue);
  void afterPool();
  void watchPeer();
  void sendThen(std::string_view reply, bool keepOpen);
  void awaitWritable();
  void next(bool keepOpen);
  void linger();
  void drain();

  Loop& loop_;
  Shared& shared_;
  boost::asio::ip::tcp::socket socket_;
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
  // A read found the socket empty in this turn of the loop: more data raises a fresh
  // readiness, so the next read can wait for it instead of trying first. Cleared wherever
  // the connection gives the loop back without waiting to read.
  bool drained_ = false;
  unsigned generation_ = 0;
  Clock::time_point deadline_;
  Clock::time_point lingerEnd_;
  Clock::time_point since_ = Clock::now();
};

}  // namespace httpd
