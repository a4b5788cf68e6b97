// The local API server: one loopback HTTP server per run that serves the embedded interface
// and the /api routes (routes.cc), guarded by a token made fresh for each run. Requests
// whose Host does not name this listener by a loopback name are refused before any guard or
// handler runs, which keeps other web pages (and DNS-rebinding ones) out. Everything it
// reaches outside itself comes in one record at construction (deps.h).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/error.h"
#include "httpd/listener.h"
#include "httpd/mux.h"
#include "httpd/server.h"
#include "server/deps.h"
#include "server/notify_target.h"
#include "server/pending_open.h"

namespace server {

inline constexpr uint16_t kPort = 47316;

class Server : public std::enable_shared_from_this<Server> {
 public:
  static base::Result<std::shared_ptr<Server>> New(const Deps& deps);
  ~Server();

  // 127.0.0.1:47316, or a port the system picks when that one is taken.
  base::Result<std::unique_ptr<httpd::Listener>> Listen();
  // Serves HTTP on the listener with threads of its own, until Stop or destruction.
  void Start(std::unique_ptr<httpd::Listener> listener);
  void Stop();
  // The whole server as one handler (Host check, then the routes).
  httpd::Handler Handler();
  const std::string& Token() const { return token_; }

  // A place in the interface the user asked to open from outside (a clicked notification),
  // kept until the interface's next status poll collects it.
  void OpenTarget(const NotifyTarget* target) { pendingOpen_->Put(target); }

 private:
  explicit Server(std::string token) : token_(std::move(token)) {}
  bool hostAllowed(std::string_view host) const;
  void serve(httpd::ResponseWriter& w, httpd::Request& r);

  const std::string token_;
  const std::shared_ptr<PendingOpen> pendingOpen_ = std::make_shared<PendingOpen>();
  httpd::Mux mux_;  // owns the route groups through their handlers
  std::atomic<uint16_t> port_ = 0;
  std::unique_ptr<httpd::Server> http_;
};

// 32 random bytes as 64 lower-case hexadecimal digits.
base::Result<std::string> newToken();

}  // namespace server
