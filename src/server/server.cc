/*
 * Builds the local API server and runs it. New makes a fresh token, the config store and the link
 * that shares it, and registers every route group on the mux. Listen binds loopback and prefers
 * the fixed port. Start runs an HTTP server whose handler first checks the Host header against the
 * bound port and then hands the request to the mux. hostAllowed compares against the port that
 * Listen records, so until Listen has run only a Host ending in ":0" passes.
 */
#include "server/server.h"

#include <charconv>
#include <iterator>

#include "base/random.h"
#include "base/strings.h"
#include "server/config_store.h"
#include "server/ostrel_link.h"
#include "server/reply.h"
#include "server/routes.h"

namespace server {

base::Result<std::string> newToken() {
  auto bytes = base::RandomBytes(32);
  // A failed random source returns an error instead of a token, and New passes that error on, so
  // no server is built without a token.
  if (!bytes) return base::Fail("could not generate auth token");
  return base::HexLower(*bytes);
}

base::Result<std::shared_ptr<Server>> Server::New(const Deps& deps) {
  auto token = newToken();
  if (!token) return base::Fail(token.error());
  std::shared_ptr<Server> s(new Server(std::move(*token)));
  auto config = std::make_shared<ConfigStore>(deps.configPath);
  auto ostrel = std::make_shared<OstrelLink>(config, deps.secrets, deps.domainOstrel);
  addRoutes(s->mux_, s->token_, deps, Shared{config, ostrel, s->pendingOpen_});
  return s;
}

base::Result<std::unique_ptr<httpd::Listener>> Server::Listen() {
  auto l = httpd::Listener::Listen("127.0.0.1", kPort);
  // Port 0 lets the system choose, so a fixed port already in use does not stop startup.
  if (!l) l = httpd::Listener::Listen("127.0.0.1", 0);
  if (l) port_ = (*l)->Port();
  return l;
}

bool Server::hostAllowed(std::string_view host) const {
  char suffix[8] = ":";
  // to_chars writes the port's digits after the colon. A 16-bit port has at most five digits, so
  // the eight-byte buffer holds ":65535". Port 8080 gives the view ":8080".
  std::string_view port(suffix, std::to_chars(suffix + 1, std::end(suffix), port_.load()).ptr);
  if (!host.ends_with(port)) return false;
  // Only the part before the port is compared: exactly for the two IP literals and
  // case-insensitively for localhost. So "localhost.evil.example:8080" or a Host with no port
  // fails.
  host.remove_suffix(port.size());
  return host == "127.0.0.1" || host == "[::1]" || base::EqualFold(host, "localhost");
}

void Server::serve(httpd::ResponseWriter& w, httpd::Request& r) {
  if (!hostAllowed(r.Header("Host"))) return writeErr(w, 403, "forbidden host");
  mux_.Serve(w, r);
}

httpd::Handler Server::Handler() {
  // The lambda holds a shared pointer, so the server lives at least as long as any copy of this
  // handler.
  return [self = shared_from_this()](httpd::ResponseWriter& w, httpd::Request& r) { self->serve(w, r); };
}

void Server::Start(std::unique_ptr<httpd::Listener> listener) {
  // The HTTP server is this server's own, so its handlers may use this without owning it.
  http_ = std::make_unique<httpd::Server>(
      [this](httpd::ResponseWriter& w, httpd::Request& r) { serve(w, r); },
      [this](const httpd::Request& r) { return mux_.MayBlock(r); });
  http_->Start(std::move(listener));
}

void Server::Stop() {
  if (http_) http_->Stop();
}

Server::~Server() { Stop(); }

}  // namespace server
