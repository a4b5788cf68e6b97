// The server's one Ostrel and PBX client: made with the server, kept in line with the stored
// configuration before each use, and recording the certificates it pins into that
// configuration. Also /api/features, which tells the hub what the Ostrel server enables.
#include "base/json.h"
#include "config/address.h"
#include "ostrel/features.h"
#include "ostrel/trust.h"
#include "secret/secret.h"
#include "server/reply.h"
#include "server/server.h"
#include "server/trust_recorder.h"

namespace server {
namespace {

constexpr auto kChatSyncEvery = std::chrono::seconds(30);
constexpr auto kFeaturesDeadline = std::chrono::seconds(8);
constexpr auto kWriteDeadline = std::chrono::seconds(120);

}  // namespace

void Server::makePhone() {
  phone_ = std::make_shared<ostrel::Session>(
      trustRecorder(configMu_, "Ostrel", &config::Config::OstrelCert, &config::Config::OstrelAuthority),
      trustRecorder(configMu_, "PBX", &config::Config::PbxCert, &config::Config::PBXAuthority));
  // The store is looked up at each call, so a replaced secret store takes effect.
  phone_->SetTokenStore(ostrel::TokenStore{
      [this](const std::string& key) -> base::Result<std::optional<std::string>> {
        auto token = secrets_.GetToken(key);
        if (token) return std::optional(*token);
        if (token.error().Is(secret::kNoStoredPassword)) return std::nullopt;
        return base::Fail(token.error());
      },
      [this](const std::string& key, const std::string& token) { return secrets_.SetToken(key, token); },
      [this](const std::string& key) { return secrets_.DeleteToken(key); },
  });
}

config::Config Server::syncPhone() {
  config::Config c = config::Load().config;
  std::string password;
  {
    auto stored = secrets_.Get(c.Username);
    std::lock_guard lock(phonePasswordMu_);
    // Only a missing password empties it: a keyring that failed for a moment (still
    // locked, say) must not sign the user out.
    if (stored) {
      phonePassword_ = *stored;
    } else if (stored.error().Is(secret::kNoStoredPassword)) {
      phonePassword_.clear();
    }
    password = phonePassword_;
  }
  phone_->Configure(ostrel::Settings{c.Ostrel, c.Username, password, c.OstrelCert, c.PBXAuthority(),
                                    c.PbxCert});
  return c;
}

void Server::syncPhoneForChat() {
  bool renewed = false;
  {
    std::lock_guard lock(chatSyncMu_);
    auto now = std::chrono::steady_clock::now();
    if (chatSyncedAt_ == std::chrono::steady_clock::time_point() || now - chatSyncedAt_ >= kChatSyncEvery) {
      chatSyncedAt_ = now;
      renewed = true;
    }
  }
  if (renewed) syncPhone();
}

base::Context Server::ostrelCallContext(const httpd::Request& r) {
  // A read ends when the interface goes away; a write it started is carried through.
  if (r.Method() == "GET") return base::Context(r.StopToken());
  return base::Context().WithTimeout(kWriteDeadline);
}

bool Server::fromDomain(const config::Config& c) const {
  if (domainOstrel_.empty()) return false;
  std::string mine = config::Authority(c.Ostrel, "443");
  return !mine.empty() && mine == config::Authority(domainOstrel_, "443");
}

bool Server::waitingForPassword(const config::Config& c) {
  return !secrets_.Has(c.Username) && !fromDomain(c) && !phone_->SignedInWithSSO();
}

void Server::handleFeatures(httpd::ResponseWriter& w, httpd::Request& r) {
  config::Config c = syncPhone();
  ostrel::Features f;
  if (config::Authority(c.Ostrel, "443").empty()) {
    f = ostrel::UnknownFeatures("notConfigured");
  } else if (c.Username.empty() || waitingForPassword(c)) {
    f = ostrel::UnknownFeatures("noCredentials");
  } else {
    f = ostrel::FetchFeatures(*phone_, ostrelCallContext(r).WithTimeout(kFeaturesDeadline));
  }
  base::json::Writer j;
  ostrel::WriteFeatures(j, f);
  writeJSON(w, 200, j.Text());
}

}  // namespace server
