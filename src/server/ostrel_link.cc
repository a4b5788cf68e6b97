/*
 * Builds the one Ostrel session with two trust recorders, for Ostrel and for the PBX, which write
 * pinned certificates into the configuration store. The session also gets a token store kept in
 * the secret store. Sync must run before the session is used: it loads the configuration and the
 * stored password and hands both to the session. FromDomain and WaitingForPassword decide, for a
 * given configuration, whether a password still has to be asked for.
 */
#include "server/ostrel_link.h"

#include "config/address.h"
#include "secret/secret.h"
#include "server/trust_recorder.h"

namespace server {

OstrelLink::OstrelLink(std::shared_ptr<ConfigStore> config, secret::Ops secrets,
                       std::string domainOstrel)
    : config_(std::move(config)),
      secrets_(std::move(secrets)),
      domainOstrel_(std::move(domainOstrel)),
      session_(std::make_unique<ostrel::Session>(
          trustRecorder(*config_, "Ostrel", &config::Config::OstrelCert,
                        &config::Config::OstrelAuthority),
          trustRecorder(*config_, "PBX", &config::Config::PbxCert,
                        &config::Config::PBXAuthority))) {
  session_->SetTokenStore(ostrel::TokenStore{
      [this](const std::string& key) -> base::Result<std::optional<std::string>> {
        auto token = secrets_.GetToken(key);
        if (token) return std::optional(*token);
        // A missing token becomes "no token" (nullopt). Any other secret-store failure is passed
        // up to the session.
        if (token.error().Is(secret::kNoStoredPassword)) return std::nullopt;
        return base::Fail(token.error());
      },
      [this](const std::string& key, const std::string& token) {
        return secrets_.SetToken(key, token);
      },
      [this](const std::string& key) { return secrets_.DeleteToken(key); },
  });
}

config::Config OstrelLink::Sync() {
  config::Config c = config_->Load().config;
  std::string password;
  {
    // The secret store is read before the lock is taken, so only the update and the copy of
    // password_ are done under passwordMu_.
    auto stored = secrets_.Get(c.Username);
    std::lock_guard lock(passwordMu_);
    // Only a missing password empties it: a keyring that failed for a moment (still
    // locked, say) must not sign the user out.
    if (stored) {
      password_ = *stored;
    } else if (stored.error().Is(secret::kNoStoredPassword)) {
      password_.clear();
    }
    password = password_;
  }
  session_->Configure(ostrel::Settings{c.Ostrel, c.Username, password, c.OstrelCert,
                                      c.PBXAuthority(), c.PbxCert});
  return c;
}

bool OstrelLink::FromDomain(const config::Config& c) const {
  if (domainOstrel_.empty()) return false;
  // Both sides are compared as authorities with 443 as the default port. An empty authority on
  // this side never matches, even if domainOstrel_ also gives an empty one.
  std::string mine = config::Authority(c.Ostrel, "443");
  return !mine.empty() && mine == config::Authority(domainOstrel_, "443");
}

bool OstrelLink::WaitingForPassword(const config::Config& c) {
  return !secrets_.Has(c.Username) && !FromDomain(c) && !session_->SignedInWithSSO();
}

}  // namespace server
