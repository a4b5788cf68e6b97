// The server's one Ostrel session and what ties it to this machine: it is brought in
// line with the stored configuration and the stored password before each use, records the
// certificates it pins into the configuration, and keeps sign-in tokens in the secret store.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "config/config.h"
#include "ostrel/session.h"
#include "secret/ops.h"
#include "server/config_store.h"

namespace server {

class OstrelLink {
 public:
  OstrelLink(std::shared_ptr<ConfigStore> config, secret::Ops secrets, std::string domainOstrel);

  // Reloads the configuration and the stored password into the session; returns the former.
  config::Config Sync();
  ostrel::Session& Session() { return *session_; }
  // Whether c names the managing domain's Ostrel server, whose configurations need no
  // stored password.
  bool FromDomain(const config::Config& c) const;
  // Neither a stored password, nor a managing domain, nor a single sign-on session.
  bool WaitingForPassword(const config::Config& c);

 private:
  const std::shared_ptr<ConfigStore> config_;
  const secret::Ops secrets_;
  const std::string domainOstrel_;
  std::unique_ptr<ostrel::Session> session_;
  std::mutex passwordMu_;
  std::string password_;  // the password last handed to the session
};

}  // namespace server
