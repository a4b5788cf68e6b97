#include "httpd/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <span>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include "base/quote.h"
#include "httpd/escape.h"

namespace httpd {
namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

constexpr size_t kReadChunk = 16384;
// A lingering close reads what the client still sends for at most this long in all, and
// gives up sooner when the client pauses.
constexpr auto kLingerTotal = std::chrono::seconds(5);
constexpr auto kLingerPause = std::chrono::seconds(1);
constexpr int kDrainTurn = 16;

std::string RawReply(std::string_view status, std::string_view body) {
  std::string reply = "HTTP/1.1 ";
  reply += status;
  reply += "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n";
  reply += body;
  return reply;
}

const std::string kServerError =
    RawReply("500 Internal Server Error", "500 Internal Server Error");

// Splits a request target into its decoded path and raw query, as Go reads it.
bool ParseTarget(std::string_view target, std::string_view method, std::string& path,
                 std::string& rawQuery) {
  if (target == "*") {
    path = "*";
    return method == "OPTIONS";
  }
  if (target.starts_with("http://") || target.starts_with("https://")) {
    size_t slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (!target.starts_with('/')) return false;
  size_t q = target.find('?');
  if (q != std::string_view::npos) rawQuery = target.substr(q + 1);
  auto decoded = Unescape(target.substr(0, q), false);
  if (!decoded) return false;
  path = std::move(*decoded);
  return true;
}

// "ip:port" of this end of the connection, or empty.
std::string LocalAddress(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  char ip[INET_ADDRSTRLEN];
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET ||
      inet_ntop(AF_INET, &sa.sin_addr, ip, sizeof ip) == nullptr) {
    return "";
  }
  return std::string(ip) + ":" + std::to_string(ntohs(sa.sin_port));
}

// Sends what the socket takes now of pieces (a reply's head and body: two at most), in
// order: the count of bytes, or -1 when the connection failed.
ssize_t SendNow(int fd, std::span<const std::string_view> pieces) {
  std::array<iovec, 2> iov{};
  assert(pieces.size() <= iov.size());
  size_t count = 0;
  for (std::string_view p : pieces) {
    if (!p.empty()) iov[count++] = {const_cast<char*>(p.data()), p.size()};
  }
  size_t first = 0;
  ssize_t total = 0;
  while (first < count) {
    msghdr msg{};
    msg.msg_iov = iov.data() + first;
    msg.msg_iovlen = count - first;
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? total : -1;
    }
    total += n;
    for (auto left = static_cast<size_t>(n); left > 0;) {
      size_t take = std::min(left, iov[first].iov_len);
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + take;
      iov[first].iov_len -= take;
      left -= take;
      if (iov[first].iov_len == 0) ++first;
    }
  }
  return total;
}

size_t CountOf(const bhttp::fields& fields, bhttp::field name) {
  auto [first, last] = fields.equal_range(name);
  return static_cast<size_t>(std::distance(first, last));
}

// Go's answer to a transfer coding it does not implement, or nothing when it is acceptable.
std::optional<std::string> RefusedTransferEncoding(const bhttp::fields& fields) {
  auto [first, last] = fields.equal_range(bhttp::field::transfer_encoding);
  if (first == last) return std::nullopt;
  if (std::next(first) != last) {
    std::string all;
    for (auto it = first; it != last; ++it) all += (all.empty() ? "" : " ") + base::Quote(it->value());
    return "too many transfer encodings: [" + all + "]";
  }
  if (boost::beast::iequals(first->value(), "chunked")) return std::nullopt;
  return "unsupported transfer encoding: " + base::Quote(first->value());
}

}  // namespace

Connection::Connection(Loop& loop, int fd)
    : loop_(loop),
      shared_(loop.shared),
      fd_(fd),
      io_{fd, shared_.limits.readTimeout, shared_.limits.writeTimeout} {}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

void Connection::Begin(std::list<std::shared_ptr<Connection>>::iterator place) {
  place_ = place;
  if (!loop_.poller.Add(fd_, *this)) return Close();
  localAddr_ = shared_.localAddr.empty() ? LocalAddress(fd_) : shared_.localAddr;
  readHead();
}

void Connection::OnReady(uint32_t events) {
  if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) readable_ = true;
  if ((events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) peerDone_ = true;
  switch (phase_) {
    case Phase::head:
      if (readable_) readMore();
      return;
    case Phase::loopWrite:
      if ((events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) != 0) {
        std::string rest = std::move(out_);
        out_.clear();
        std::string_view piece = rest;
        sendThen({&piece, 1}, keepOpen_);
      }
      return;
    case Phase::pool:
      if (readable_) checkPeer();
      return;
    case Phase::linger:
      if (readable_) drain();
      return;
    case Phase::queued:
    case Phase::closed:
      return;
  }
}

void Connection::readHead() {
  phase_ = Phase::head;
  exchange_.reset();
  request_.reset();
  parser_.emplace();
  headStarted_ = buf_.size() > 0;
  since_ = Clock::now();
  deadline_ = since_ + (headStarted_ ? shared_.limits.headTimeout : shared_.limits.idleTimeout);
  if (headStarted_ && parseHead()) return;
  readMore();
}

// Reads and parses until the head is complete or the socket is empty (the poller calls
// again when more comes).
void Connection::readMore() {
  while (readable_) {
    Received got = receive();
    if (got == Received::closed) return Close();  // the client went away
    if (got == Received::none) return returnInput();
    if (!headStarted_) {
      headStarted_ = true;
      deadline_ = Clock::now() + shared_.limits.headTimeout;
    }
    if (parseHead()) return;
  }
}

// Reads what the socket holds into buf_.
Connection::Received Connection::receive() {
  if (buf_.size() == 0 && buf_.capacity() < loop_.input.capacity()) swap(buf_, loop_.input);
  auto space = buf_.prepare(kReadChunk);
  for (;;) {
    ssize_t n = recv(fd_, space.data(), space.size(), MSG_DONTWAIT);
    if (n > 0) {
      buf_.commit(static_cast<size_t>(n));
      // A short read emptied the socket, unless the client's end (or a failure) is still
      // to be read: that raises no further readiness.
      readable_ = static_cast<size_t>(n) == space.size() || peerDone_;
      return Received::data;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      readable_ = false;
      return Received::none;
    }
    return Received::closed;
  }
}

// Gives the read buffer back to the loop once it holds nothing.
void Connection::returnInput() {
  if (buf_.size() > 0) return;
  if (buf_.capacity() > loop_.input.capacity()) swap(buf_, loop_.input);
  buf_.shrink_to_fit();
}

// True once the head has been dealt with (dispatched or refused); false when more is needed.
bool Connection::parseHead() {
  boost::system::error_code ec;
  size_t used = parser_->put(buf_.data(), ec);
  buf_.consume(used);
  if (ec == bhttp::error::need_more) return false;
  if (ec) {
    reject(ec == bhttp::error::header_limit
               ? RawReply("431 Request Header Fields Too Large", "431 Request Header Fields Too Large")
               : RawReply("400 Bad Request", "400 Bad Request"));
    return true;
  }
  dispatch();
  return true;
}

void Connection::reject(std::string_view reply) { sendThen({&reply, 1}, false); }

void Connection::dispatch() {
  auto& head = parser_->get();
  std::string method(head.method_string());
  std::string path, rawQuery;
  bool http11 = head.version() >= 11;
  if (!ParseTarget(head.target(), method, path, rawQuery)) {
    return reject(RawReply("400 Bad Request", "400 Bad Request"));
  }
  size_t hosts = CountOf(head, bhttp::field::host);
  if (hosts > 1) {
    return reject(RawReply("400 Bad Request", "400 Bad Request: too many Host headers"));
  }
  if (http11 && hosts == 0) return reject(RawReply("400 Bad Request", "400 Bad Request"));
  if (auto refused = RefusedTransferEncoding(head)) {
    return reject(RawReply("501 Not Implemented", *refused));
  }
  Exchange::Head shape{.head = method == "HEAD",
                       .expectContinue = http11 && boost::beast::iequals(head[bhttp::field::expect], "100-continue"),
                       .http11 = http11,
                       .keepAlive = parser_->keep_alive()};
  std::string target(head.target());  // kept by the fields, which move into the request
  unsigned version = head.version();
  request_.emplace(std::move(method), std::move(target), std::move(path), std::move(rawQuery),
                   std::move(head.base()), version, nullptr);
  request_->SetLocalAddr(localAddr_);
  bool onPool = !parser_->is_done() || !shared_.mayBlock || shared_.mayBlock(*request_);
  if (onPool) return runOnPool(shape);
  runOnLoop(shape);
}

// Runs the handler; false when it threw. No exception leaves a connection: the client gets
// a 500 when nothing of the reply was sent, and the connection closes.
bool Connection::runHandler() {
  try {
    shared_.handler(*exchange_, *request_);
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "http: handler for %s failed: %s\n", request_->Path().c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "http: handler for %s failed\n", request_->Path().c_str());
  }
  return false;
}

void Connection::runOnLoop(Exchange::Head shape) {
  exchange_.emplace(loop_.replies, buf_, *parser_, shape);
  request_->SetBody(&*exchange_);
  if (!runHandler()) {
    loop_.ClearReplies();
    return reject(exchange_->Started() ? std::string_view() : kServerError);
  }
  bool keepAlive = parser_->keep_alive() && !request_->ClosingAfterReply() && parser_->is_done();
  bool keepOpen = exchange_->Finish(keepAlive);
  sendThen(exchange_->Output(), keepOpen);
}

void Connection::runOnPool(Exchange::Head shape) {
  phase_ = Phase::pool;
  watchPeer_ = parser_->is_done();  // decided here: the pool thread goes on with the parser
  exchange_.emplace(io_, buf_, *parser_, shape);
  request_->SetBody(&*exchange_);
  bool accepted = shared_.pool.TryRun([self = shared_from_this(), shape]() mutable {
    self->finishOnPool(shape.expectContinue);
    Loop& loop = self->loop_;
    asio::post(loop.io, [self = std::move(self)] { self->afterPool(); });
  });
  if (accepted) {
    loop_.poller.Change(fd_, *this, watchPeer_ ? Poller::Watch::input : Poller::Watch::none);
    return checkPeer();
  }
  // Every pool thread is busy: answered at once rather than queued behind them.
  exchange_.emplace(loop_.replies, buf_, *parser_, shape);
  exchange_->Header().set("Retry-After", "1");
  Error(*exchange_, "503 Service Unavailable", 503);
  bool keepOpen = exchange_->Finish(parser_->keep_alive() && parser_->is_done());
  sendThen(exchange_->Output(), keepOpen);
}

// On a pool thread: the handler, then what is left of the body, then the end of the reply.
void Connection::finishOnPool(bool expectContinue) {
  if (!runHandler()) {
    if (!exchange_->Started()) {
      std::string_view reply = kServerError;
      io_.WriteAll({&reply, 1});
    }
    keepOpen_ = false;
    return;
  }
  bool keepAlive = parser_->keep_alive() && !request_->ClosingAfterReply();
  // A body the handler left unread is skipped if it is small; a client still waiting for
  // "100 Continue" never sent it, so the connection cannot be reused.
  if (keepAlive && !parser_->is_done()) keepAlive = !expectContinue && exchange_->DrainBody();
  keepOpen_ = exchange_->Finish(keepAlive);
}

void Connection::afterPool() {
  if (phase_ != Phase::pool) return;
  loop_.poller.Change(fd_, *this, Poller::Watch::all);
  readable_ = true;  // the pool read the socket, and the poller did not watch for data
  next(keepOpen_ && !shared_.stopping);
}

// While a handler runs on the pool with the whole body read, a hang-up of the client stops
// the request, as the interface going away should end what it asked for. Data the client
// sends meanwhile (a pipelined request) is left for the next head.
void Connection::checkPeer() {
  if (!watchPeer_) return;
  char c;
  ssize_t n = recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    readable_ = false;
    return;
  }
  watchPeer_ = false;
  if (n <= 0) request_->StopSource().request_stop();
}

// Sends reply from the loop, then goes on to the next head or closes. Most replies fit in
// the socket's buffer at once; the rest is kept and sent as the socket takes it.
void Connection::sendThen(std::span<const std::string_view> reply, bool keepOpen) {
  ssize_t sent = SendNow(fd_, reply);
  if (sent < 0) {
    loop_.ClearReplies();
    return Close();
  }
  auto skip = static_cast<size_t>(sent);
  for (std::string_view piece : reply) {
    if (skip < piece.size()) out_.append(piece.substr(skip));
    skip -= std::min(skip, piece.size());
  }
  loop_.ClearReplies();  // reply may have been the loop's
  if (out_.empty()) return next(keepOpen);
  phase_ = Phase::loopWrite;
  keepOpen_ = keepOpen;
  deadline_ = Clock::now() + shared_.limits.writeTimeout;
}

void Connection::next(bool keepOpen) {
  if (keepOpen && !shared_.stopping) {
    if (buf_.size() == 0) return readHead();
    // A pipelined request waits its turn on the loop: no deeper stack per request, and
    // other connections get theirs in between.
    phase_ = Phase::queued;
    return asio::post(loop_.io, [self = shared_from_this()] {
      if (self->phase_ == Phase::queued) self->readHead();
    });
  }
  // Unread input means the client may still be sending: closing now would answer it with
  // a reset, which can destroy the reply before the client reads it.
  bool unread = buf_.size() > 0 || (parser_ && parser_->is_header_done() && !parser_->is_done());
  if (unread && !shared_.stopping) return linger();
  Close();
}

void Connection::linger() {
  phase_ = Phase::linger;
  shutdown(fd_, SHUT_WR);
  lingerEnd_ = Clock::now() + kLingerTotal;
  drain();
}

// Discards what the client still sends until it closes, pauses or the lingering ends. A
// client that never pauses gets its reads in turns, as the other connections get theirs.
void Connection::drain() {
  deadline_ = std::min(lingerEnd_, Clock::now() + kLingerPause);
  for (int reads = 0; readable_; ++reads) {
    if (reads == kDrainTurn) {
      return asio::post(loop_.io, [self = shared_from_this()] {
        if (self->phase_ == Phase::linger) self->drain();
      });
    }
    buf_.clear();
    if (receive() == Received::closed) return Close();
  }
  buf_.clear();
  returnInput();
}

void Connection::Abort() {
  if (phase_ == Phase::pool) {
    // The pool thread may be waiting on the socket: shutting it down wakes it.
    if (request_) request_->StopSource().request_stop();
    shutdown(fd_, SHUT_RDWR);
    return;
  }
  Close();
}

void Connection::Close() {
  if (phase_ == Phase::closed) return;
  phase_ = Phase::closed;
  // No other process holds the socket (it is close-on-exec), so closing it ends the
  // connection as a shutdown would, and takes it out of the poller.
  close(fd_);
  fd_ = -1;
  buf_.clear();
  returnInput();
  loop_.closed.push_back(std::move(*place_));
  loop_.connections.erase(place_);
}

}  // namespace httpd
