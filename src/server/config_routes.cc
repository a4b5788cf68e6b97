/*
 * Handles /api/config for the settings view. A GET replies with a snapshot of the stored settings.
 * A POST decodes, trims and validates the body, saves it while storing or moving the password in
 * the secret store, syncs the Ostrel link, tells a sticky host that listens about an account
 * change, and replies with the snapshot. saveSettings holds the configuration store's lock from
 * load to save, so the notification switches it copies from the stored settings cannot be lost to
 * a concurrent writer. Account notices run through notices_, so the reply does not wait for the
 * host.
 */
#include "server/config_routes.h"

#include "base/json.h"
#include "base/strings.h"
#include "config/address.h"
#include "server/body.h"
#include "server/reply.h"
#include "vpn/validate.h"

namespace server {
namespace {

// The first reason the settings cannot be saved, as the message to show; empty when none.
std::string invalidSettings(const config::Config& c) {
  if (c.Ostrel.empty() || c.Username.empty()) {
    return "the Ostrel address and a username are required";
  }
  // The default port is "443". An address with only a port, like ":8443", has no authority.
  if (config::Authority(c.Ostrel, "443").empty()) {
    return "the Ostrel address needs a host, not just a port";
  }
  if (base::Error e = vpn::ValidateUsername(c.Username)) return e.Text();
  if (!c.VpnServer.empty()) {
    if (base::Error e = vpn::ValidateServer(c.VpnServer)) return e.Text();
  }
  if (base::Error e = vpn::ValidateServerCert(c.ServerCert)) return e.Text();
  return "";
}

bool accountChanged(const config::Config& before, const config::Config& after) {
  // Both sides get the default port and are compared ignoring case, so a change in letter case
  // alone never notifies the host.
  return !base::EqualFold(config::Authority(before.Ostrel, "443"),
                          config::Authority(after.Ostrel, "443")) ||
         !base::EqualFold(before.Username, after.Username);
}

}  // namespace

void ConfigRoutes::Config(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() == "GET") return writeJSON(w, 200, snapshot(s_.config->Load().config));
  if (r.Method() == "POST") return postConfig(w, r);
  writeErr(w, 405, "GET or POST required");
}

base::Result<std::string> ConfigRoutes::keptPassword(const std::string& username) {
  auto password = s_.secrets.Get(username);
  // An empty stored password fails like a missing one, so a move never carries an empty password.
  if (password && password->empty()) return base::Fail("no password is stored for " + username);
  return password;
}

void ConfigRoutes::postConfig(httpd::ResponseWriter& w, httpd::Request& r) {
  // The certificate records stay empty: each is recorded again at the next connection.
  config::Config next;
  std::string password;  // never trimmed
  auto body = readCapped(r, 65536);
  // readCapped fails above 65536 bytes, and DecodeText returns a truthy error on malformed JSON or
  // wrongly typed members.
  if (!body || base::json::DecodeText(*body, {{"ostrel", &next.Ostrel},
                                              {"username", &next.Username},
                                              {"password", &password},
                                              {"vpnServer", &next.VpnServer},
                                              {"pbxServer", &next.PbxServer},
                                              {"serverCert", &next.ServerCert}})) {
    return writeErr(w, 400, "invalid request body");
  }
  for (std::string* s :
       {&next.Ostrel, &next.Username, &next.VpnServer, &next.PbxServer, &next.ServerCert}) {
    *s = base::TrimSpace(*s);
  }
  if (std::string invalid = invalidSettings(next); !invalid.empty()) {
    return writeErr(w, 400, invalid);
  }
  config::Config old;
  // saveSettings fills old with the stored settings it loaded; accountChanged below compares them
  // with next.
  if (std::optional<Refusal> refused = saveSettings(next, password, old)) {
    return writeErr(w, refused->status, refused->message);
  }
  // This runs after the configuration lock has been released.
  s_.ostrel->Sync();
  if (accountChanged(old, next)) noticeAccountChange(next);
  writeJSON(w, 200, snapshot(next));
}

// A typed password is stored under the new name, and a changed name without one takes the
// stored password along.
std::optional<ConfigRoutes::Refusal> ConfigRoutes::saveSettings(config::Config& next,
                                                                const std::string& typedPassword,
                                                                config::Config& old) {
  // The lock is held until return, covering the load, the secret writes, the save and any
  // rollback.
  auto lock = s_.config->Lock();
  old = s_.config->Load().config;
  next.NotifyChatOff = old.NotifyChatOff;
  next.NotifyCalendarOff = old.NotifyCalendarOff;
  next.NotifyOstrelOff = old.NotifyOstrelOff;
  // The compare is case-sensitive, so "bob" to "Bob" moves or replaces the password. A first save,
  // with no old name, never moves one.
  const bool userChanges = !old.Username.empty() && old.Username != next.Username;
  const bool moving = typedPassword.empty() && userChanges;
  std::string password = typedPassword;
  if (moving) {
    auto kept = keptPassword(old.Username);
    // A password that cannot be read and one that cannot be written carry different codes.
    if (!kept) return refusal(coded(ErrorCode::kPasswordNotKept, kept.error().Text()));
    password = *kept;
    if (base::Error e = s_.secrets.Set(next.Username, password)) {
      return refusal(coded(ErrorCode::kPasswordNotMoved, e.Text()));
    }
  }
  if (base::Error e = s_.config->Save(next)) {
    // The copy under the new name is taken back, since the file still names the old user.
    if (moving) s_.secrets.Delete(next.Username);
    return Refusal{500, "could not save defaults: " + e.Text()};
  }
  // A typed password is stored only after the save. If that fails, the settings stay saved and the
  // old entry is kept, because the delete below is not reached.
  if (!password.empty() && !moving) {
    if (base::Error e = s_.secrets.Set(next.Username, password)) {
      return refusal(coded(ErrorCode::kPasswordNotStored, e.Text()));
    }
  }
  // The old entry goes only after the new name holds a password, or when a typed password was
  // stored under it.
  if (userChanges) s_.secrets.Delete(old.Username);
  return std::nullopt;
}

void ConfigRoutes::noticeAccountChange(const config::Config& after) {
  auto listener = std::dynamic_pointer_cast<AccountListener>(s_.stickies);
  if (listener == nullptr) return;
  // Authority and user are copied into the task, and the listener pointer keeps the host alive
  // until the task runs.
  notices_.Run([listener, authority = config::Authority(after.Ostrel, "443"),
                user = after.Username](std::stop_token) {
    listener->AccountChanged(authority, user);
  });
}

}  // namespace server
