// Signing in to the Ostrel server. Single sign-on in the user's browser: /api/sso reports
// and ends the session, /api/sso/start opens the identity provider's address, and the
// unguarded /sso/callback completes the sign-in when the browser comes back and shows the
// outcome there. /api/password unlocks the session with the user's domain password and,
// once the Ostrel server took it, keeps it in the secret store.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/log.h"
#include "httpd/listener.h"
#include "secret/ops.h"
#include "server/config_store.h"
#include "server/deps.h"
#include "server/ostrel_link.h"

namespace server {

class SignInRoutes {
 public:
  SignInRoutes(std::shared_ptr<ConfigStore> config, std::shared_ptr<OstrelLink> ostrel,
               secret::Ops secrets, Opener openBrowser, std::function<void()> raiseWindow)
      : config_(std::move(config)),
        ostrel_(std::move(ostrel)),
        secrets_(std::move(secrets)),
        openBrowser_(std::move(openBrowser)),
        raiseWindow_(std::move(raiseWindow)) {}

  void SSO(httpd::ResponseWriter& w, httpd::Request& r);
  void SSOStart(httpd::ResponseWriter& w, httpd::Request& r);
  void SSOCallback(httpd::ResponseWriter& w, httpd::Request& r);
  void Password(httpd::ResponseWriter& w, httpd::Request& r);

 private:
  const std::shared_ptr<ConfigStore> config_;
  const std::shared_ptr<OstrelLink> ostrel_;
  const secret::Ops secrets_;
  const Opener openBrowser_;
  const std::function<void()> raiseWindow_;
  // The page language of the latest sign-on start; none before the first.
  std::atomic<std::shared_ptr<const std::string>> ssoLocale_;
  // Any web page can call the callback, so its failures are logged at most once a minute.
  base::log::Limited callbackFailures_{base::log::Level::kWarning, std::chrono::minutes(1)};
};

}  // namespace server
