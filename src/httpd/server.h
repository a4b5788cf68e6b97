// The HTTP/1.x server: connections live on event loops (one per core), so an idle or slow
// connection holds no thread; a request whose handler may block runs on a pool of reused
// threads, and one that cannot (see Routing) runs on its loop. The server owns every
// connection and thread it makes: Stop ends the connections, stops the running requests
// (their stop tokens), waits for their handlers and joins every thread.
//
// Limits keep one client from locking out the rest: idle and head timeouts; past the
// connection limit the longest-idle connection is closed to make room; past the pool's
// limit a request is answered 503 instead of waiting. An early answer (a body over its cap)
// is followed by a lingering close, so the client reads the answer instead of a reset.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "httpd/listener.h"

namespace httpd {

// What one client may take of the server.
struct ServerLimits {
  std::chrono::milliseconds idleTimeout = std::chrono::minutes(2);
  // From a head's first byte to its end.
  std::chrono::milliseconds headTimeout = std::chrono::seconds(10);
  // Each wait of a pool handler's read or write.
  std::chrono::milliseconds readTimeout = std::chrono::minutes(1);
  std::chrono::milliseconds writeTimeout = std::chrono::minutes(2);
  size_t maxConnections = 8192;
  size_t maxPoolRequests = 128;
  // Event loops; 0 means one per core.
  size_t loops = 0;
};

class Server {
 public:
  using Limits = ServerLimits;
  // True when a request's handler may wait on something outside the process; those run on
  // the pool. Unset: every request runs on the pool. A request with a body always does.
  using Routing = std::function<bool(const Request&)>;

  explicit Server(Handler handler, Routing mayBlock = {}, Limits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves on listener with the server's own threads; returns at once. Once only.
  void Start(std::unique_ptr<Listener> listener);
  // Serves one stream socket that is already connected (tests and fuzzing use a socket
  // pair); after Start. Takes fd.
  void Adopt(int fd);
  // Idempotent; the destructor calls it. Not from a handler.
  void Stop();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace httpd
