#include "httpd/server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include <boost/asio/post.hpp>

#include "base/error.h"
#include "httpd/connection.h"
#include "httpd/loop.h"

namespace httpd {
namespace {

namespace asio = boost::asio;

constexpr auto kSweepEvery = std::chrono::seconds(1);
constexpr auto kAcceptPause = std::chrono::milliseconds(50);
constexpr int kAcceptBatch = 32;

// Idle connections are cheap here, so the process may hold as many descriptors as the
// system lets it (as Go's runtime does at start).
void RaiseDescriptorLimit() {
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

size_t LoopCount(size_t wanted) {
  if (wanted > 0) return wanted;
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

}  // namespace

class Server::Impl {
 public:
  Impl(Handler handler, Routing mayBlock, Limits limits)
      : shared_(std::move(handler), std::move(mayBlock), limits) {
    size_t n = LoopCount(limits.loops);
    for (size_t i = 0; i < n; ++i) {
      loops_.push_back(std::make_unique<Loop>(shared_));
      loops_.back()->maxConnections = std::max<size_t>(1, limits.maxConnections / n);
    }
  }

  void Start(std::unique_ptr<Listener> listener) {
    RaiseDescriptorLimit();
    if (!listener->Addr().starts_with("0.0.0.0:")) shared_.localAddr = listener->Addr();
    int fd = listener->Release();
    // The loops take connections only when there are some; accepted sockets inherit the
    // option from the listening one.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (size_t i = 0; i < loops_.size(); ++i) {
      Loop& loop = *loops_[i];
      // Each loop accepts for itself from the one listening socket.
      loop.listening.fd = i == 0 ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 0);
      loop.listening.onReady = [this, &loop] { acceptSome(loop); };
      loop.poller.Add(loop.listening.fd, loop.listening);
      loop.poller.Start([&loop] { loop.closed.clear(); });
      sweep(loop);
      loop.thread = std::thread([&loop] { loop.io.run(); });
    }
  }

  void Adopt(int fd) {
    Loop& loop = *loops_.front();
    asio::post(loop.io, [this, &loop, fd] { admit(loop, fd); });
  }

  void Stop() {
    if (shared_.stopping.exchange(true)) return;
    for (auto& loop : loops_) {
      asio::post(loop->io, [&l = *loop] {
        if (l.listening.fd >= 0) close(std::exchange(l.listening.fd, -1));
        l.acceptRetry.cancel();
        l.sweep.cancel();
        // Abort may remove a connection from the list.
        for (auto it = l.connections.begin(); it != l.connections.end();) (*it++)->Abort();
      });
    }
    // The running handlers see their stop and their sockets shut; their connections close
    // on their loops once they return.
    shared_.pool.Stop();
    for (auto& loop : loops_) {
      asio::post(loop->io, [&l = *loop] {
        while (!l.connections.empty()) l.connections.front()->Close();
        l.poller.Stop();
      });
      loop->work.reset();
    }
    for (auto& loop : loops_) {
      if (loop->thread.joinable()) loop->thread.join();
    }
  }

 private:
  // Takes the connections waiting on the listening socket, a batch at a time so that those
  // already served get their turn.
  void acceptSome(Loop& loop) {
    for (int taken = 0; taken < kAcceptBatch; ++taken) {
      // Non-blocking and close-on-exec from the start, as a child process must not hold a
      // connection; Nagle's delay is off already, inherited from the listening socket.
      int fd = accept4(loop.listening.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        admit(loop, fd);
        continue;
      }
      int err = errno;
      if (err == EINTR || err == ECONNABORTED || err == EPROTO) continue;
      if (err == EAGAIN || err == EWOULDBLOCK || err == EBADF) return;  // EBADF: stopped
      // A shortage may pass; anything else ends accepting on this loop.
      if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
        loop.acceptRetry.expires_after(kAcceptPause);
        loop.acceptRetry.async_wait([this, &loop](const boost::system::error_code& e) {
          if (!e && !shared_.stopping) acceptSome(loop);
        });
        return;
      }
      std::fprintf(stderr, "http: accept: %s\n", base::ErrnoText(err).c_str());
      return;
    }
    asio::post(loop.io, [this, &loop] {
      if (!shared_.stopping) acceptSome(loop);
    });
  }

  // Serves a connected socket; fd is closed when there is no room for it.
  void admit(Loop& loop, int fd) {
    if (loop.connections.size() >= loop.maxConnections && !evict(loop)) {
      close(fd);
      return;
    }
    auto c = std::make_shared<Connection>(loop, fd);
    loop.connections.push_front(c);
    c->Begin(loop.connections.begin());
  }

  // Makes room for a new connection by closing the one that waited longest for its next
  // request (or, failing that, any one not running a handler); false when none can go.
  static bool evict(Loop& loop) {
    Connection* oldest = nullptr;
    for (bool idleOnly : {true, false}) {
      for (const auto& c : loop.connections) {
        if ((idleOnly ? c->Idle() : c->Expired(Connection::Clock::time_point::max())) &&
            (oldest == nullptr || c->Since() < oldest->Since())) {
          oldest = c.get();
        }
      }
      if (oldest != nullptr) break;
    }
    if (oldest == nullptr) return false;
    oldest->Close();
    return true;
  }

  void sweep(Loop& loop) {
    loop.sweep.expires_after(kSweepEvery);
    loop.sweep.async_wait([this, &loop](const boost::system::error_code& ec) {
      if (ec || shared_.stopping) return;
      loop.closed.clear();
      auto now = Connection::Clock::now();
      for (auto it = loop.connections.begin(); it != loop.connections.end();) {
        auto& c = *it++;  // Close removes c from the list
        if (c->Expired(now)) c->Close();
      }
      sweep(loop);
    });
  }

  Shared shared_;
  std::vector<std::unique_ptr<Loop>> loops_;
};

Server::Server(Handler handler, Routing mayBlock, Limits limits)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(mayBlock), limits)) {}

Server::~Server() { Stop(); }

void Server::Start(std::unique_ptr<Listener> listener) { impl_->Start(std::move(listener)); }

void Server::Adopt(int fd) { impl_->Adopt(fd); }

void Server::Stop() { impl_->Stop(); }

}  // namespace httpd
