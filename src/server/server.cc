#include "server/server.h"

#include "base/random.h"
#include "base/strings.h"
#include "httpd/file_server.h"
#include "server/guards.h"
#include "server/reply.h"
#include "server/web_files.h"

namespace server {

base::Result<std::string> newToken() {
  auto bytes = base::RandomBytes(32);
  if (!bytes) return base::Fail("could not generate auth token");
  return base::HexLower(*bytes);
}

base::Result<std::shared_ptr<Server>> Server::New(std::shared_ptr<Backend> backend,
                                                  std::string version) {
  auto token = newToken();
  if (!token) return base::Fail(token.error());
  std::shared_ptr<Server> s(new Server(std::move(backend), std::move(*token), std::move(version)));
  s->makePhone();
  s->routes();
  return s;
}

httpd::Handler Server::guarded(void (Server::*handler)(httpd::ResponseWriter&, httpd::Request&)) {
  // The mux belongs to this server, so its handlers never outlive it.
  return auth(token_, [this, handler](httpd::ResponseWriter& w, httpd::Request& r) { (this->*handler)(w, r); });
}

void Server::routes() {
  mux_.Handle("/api/status", guarded(&Server::handleStatus));
  mux_.Handle("/api/connect", guarded(&Server::handleConnect));
  mux_.Handle("/api/disconnect", guarded(&Server::handleDisconnect));
  mux_.Handle("/api/config", guarded(&Server::handleConfig));
  mux_.Handle("/api/features", guarded(&Server::handleFeatures));
  mux_.Handle("/api/sso", guarded(&Server::handleSSO));
  mux_.Handle("/api/sso/start", guarded(&Server::handleSSOStart));
  mux_.Handle("/api/password", guarded(&Server::handlePassword));
  // The browser that the identity provider sends back does not know the token.
  mux_.Handle("/sso/callback",
              [this](httpd::ResponseWriter& w, httpd::Request& r) { handleSSOCallback(w, r); });
  mux_.Handle("/api/autostart", guarded(&Server::handleAutostart));
  mux_.Handle("/api/window/show", guarded(&Server::handleShowWindow));
  mux_.Handle("/api/notify", guarded(&Server::handleNotify));
  mux_.Handle("/api/notifications", guarded(&Server::handleNotifications));
  mux_.Handle("/api/open-url", guarded(&Server::handleOpenURL));
  mux_.Handle("/", httpd::FileServer(std::make_shared<httpd::FileTree>(webFiles())));
}

base::Result<std::unique_ptr<httpd::Listener>> Server::Listen() {
  auto l = httpd::Listener::Listen("127.0.0.1", kPort);
  if (!l) l = httpd::Listener::Listen("127.0.0.1", 0);
  if (l) port_ = (*l)->Port();
  return l;
}

bool Server::hostAllowed(std::string_view host) const {
  std::string port = ":" + std::to_string(port_.load());
  if (!host.ends_with(port)) return false;
  host.remove_suffix(port.size());
  return host == "127.0.0.1" || host == "[::1]" || base::EqualFold(host, "localhost");
}

httpd::Handler Server::Handler() {
  return [self = shared_from_this()](httpd::ResponseWriter& w, httpd::Request& r) {
    if (!self->hostAllowed(r.Header("Host"))) return writeErr(w, 403, "forbidden host");
    self->mux_.Serve(w, r);
  };
}

base::Error Server::Serve(httpd::Listener& listener) { return httpd::Serve(listener, Handler()); }

}  // namespace server
