// /api/config: the settings view reads and saves the configuration. Saving keeps the user's
// password in the secret store in step with the user name: a typed password is stored under
// the new name, and a changed name without one takes the stored password along.
#include <thread>

#include "base/json.h"
#include "base/strings.h"
#include "config/address.h"
#include "server/body.h"
#include "server/reply.h"
#include "server/server.h"
#include "vpn/validate.h"

namespace server {
namespace {

// Fields decoded from the POST body. All but Password are trimmed before validation.
struct ConfigReq {
  std::string Ostrel, Username, Password, VpnServer, PbxServer, ServerCert;
};

// The first reason the request cannot be saved, as the message to show; empty when none.
std::string invalidConfig(const ConfigReq& q) {
  if (q.Ostrel.empty() || q.Username.empty()) {
    return "the Ostrel address and a username are required";
  }
  // Authority uses "443" as the default port and comes back empty when the address has no host, as
  // with ":8443".
  if (config::Authority(q.Ostrel, "443").empty()) {
    return "the Ostrel address needs a host, not just a port";
  }
  if (base::Error e = vpn::ValidateUsername(q.Username)) return e.Text();
  if (!q.VpnServer.empty()) {
    // An empty VPN server is allowed and skips validation, while the certificate pin is always
    // validated.
    if (base::Error e = vpn::ValidateServer(q.VpnServer)) return e.Text();
  }
  if (base::Error e = vpn::ValidateServerCert(q.ServerCert)) return e.Text();
  return "";
}

bool accountChanged(const config::Config& before, const config::Config& after) {
  // Both sides get the default port and are compared ignoring case. So "GW.example.com" and
  // "gw.example.com:443" for "alice" and "Alice" count as the same account.
  return !base::EqualFold(config::Authority(before.Ostrel, "443"),
                          config::Authority(after.Ostrel, "443")) ||
         !base::EqualFold(before.Username, after.Username);
}

}  // namespace

void Server::handleConfig(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() == "GET") return writeJSON(w, 200, configSnapshot(config::Load().config));
  if (r.Method() == "POST") return postConfig(w, r);
  writeErr(w, 405, "GET or POST required");
}

base::Result<std::string> Server::keptPassword(const std::string& username) {
  auto password = secrets_.Get(username);
  // An empty stored password counts as a failure, so a move never carries an empty password. A
  // failed Get is passed on unchanged.
  if (password && password->empty()) return base::Fail("no password is stored for " + username);
  return password;
}

void Server::postConfig(httpd::ResponseWriter& w, httpd::Request& r) {
  ConfigReq q;
  auto body = readCapped(r, 65536);
  // DecodeText returns a truthy error on malformed JSON or a wrongly typed member. readCapped
  // fails on a body over 65536 bytes.
  if (!body || base::json::DecodeText(*body, {{"ostrel", &q.Ostrel},
                                              {"username", &q.Username},
                                              {"password", &q.Password},
                                              {"vpnServer", &q.VpnServer},
                                              {"pbxServer", &q.PbxServer},
                                              {"serverCert", &q.ServerCert}})) {
    return writeErr(w, 400, "invalid request body");
  }
  // Password is left out so it is stored exactly as typed, spaces included.
  for (std::string* s : {&q.Ostrel, &q.Username, &q.VpnServer, &q.PbxServer, &q.ServerCert}) {
    *s = base::TrimSpace(*s);
  }
  if (std::string invalid = invalidConfig(q); !invalid.empty()) return writeErr(w, 400, invalid);

  config::Config old, next;
  {
    // configMu_ keeps the load, the merge of the switches and the save together, so another writer
    // of the configuration cannot slip in between.
    std::lock_guard lock(configMu_);
    old = config::Load().config;
    // Unlike accountChanged, this compare is case-sensitive: "alice" to "Alice" moves the
    // password. A first save, with no old name, never moves one.
    const bool userChanges = !old.Username.empty() && old.Username != q.Username;
    const bool moving = q.Password.empty() && userChanges;
    std::string password = q.Password;
    if (moving) {
      auto kept = keptPassword(old.Username);
      if (!kept) return writeErr(w, 400, "passwordNotMoved: " + kept.error().Text());
      password = *kept;
    }
    next.Ostrel = q.Ostrel;
    next.Username = q.Username;
    next.VpnServer = q.VpnServer;
    next.PbxServer = q.PbxServer;
    next.ServerCert = q.ServerCert;
    // Only the notification switches carry over from the stored settings. Every other field, the
    // certificate records included, starts empty.
    next.NotifyChatOff = old.NotifyChatOff;
    next.NotifyCalendarOff = old.NotifyCalendarOff;
    next.NotifyOstrelOff = old.NotifyOstrelOff;
    // The certificates are recorded again at the next connection to each server.

    if (moving) {
      // The password is copied under the new name before saving. If that copy fails, the old
      // settings and the old entry stay as they were.
      if (base::Error e = secrets_.Set(next.Username, password)) {
        return writeErr(w, 500, "passwordNotMoved: " + e.Text());
      }
    }
    if (base::Error e = config::Save(next)) {
      // This takes the copy back, so the new name holds no password while the file still names the
      // old user.
      if (moving) secrets_.Delete(next.Username);
      return writeErr(w, 500, "could not save defaults: " + e.Text());
    }
    // A typed password is stored only after a successful save. If storing it fails, the new
    // settings stay saved, and the old name keeps its password because the delete below is
    // skipped.
    if (!password.empty() && !moving) {
      if (base::Error e = secrets_.Set(next.Username, password)) {
        return writeErr(w, 500, "passwordNotStored: " + e.Text());
      }
    }
    // The old entry goes only once the new name holds a password, or when a typed password was
    // stored under it.
    if (userChanges) secrets_.Delete(old.Username);
  }
  // Runs after the lock is released.
  syncPhone();
  if (accountChanged(old, next)) noticeAccountChange(next);
  writeJSON(w, 200, configSnapshot(next));
}

void Server::noticeAccountChange(const config::Config& after) {
  auto listener = std::dynamic_pointer_cast<AccountListener>(stickies_);
  if (listener == nullptr) return;
  // The reply does not wait for the host.
  std::thread([listener, authority = config::Authority(after.Ostrel, "443"),
               user = after.Username] {
    listener->AccountChanged(authority, user);
  }).detach();
}

}  // namespace server
