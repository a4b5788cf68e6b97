// /api/password: unlocks the session with the user's domain password and, once the Ostrel
// server took it, keeps it in the secret store.
#include "base/json.h"
#include "config/address.h"
#include "ostrel/errors.h"
#include "ostrel/unlock.h"
#include "server/body.h"
#include "server/reply.h"
#include "server/server.h"

namespace server {
namespace {

// This deadline covers the unlock call only, and the call still ends early if the request's stop
// token fires.
constexpr auto kUnlockDeadline = std::chrono::seconds(20);

void writePasswordResp(httpd::ResponseWriter& w, unsigned status, std::string_view error) {
  base::json::Writer j;
  // "ok" is true exactly when error is empty, so a success is {"ok":true} and a refusal looks like
  // {"ok":false,"error":"invalid"}.
  j.BeginObject().Member("ok", error.empty());
  if (!error.empty()) j.Member("error", error);
  j.EndObject();
  writeJSON(w, status, j.Text());
}

}  // namespace

void Server::handlePassword(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  std::string password;
  auto body = readCapped(r, 4096);
  // An unreadable body, a JSON decode error and an empty password all get the same 400.
  if (!body || base::json::DecodeText(*body, {{"password", &password}}) || password.empty()) {
    return writeErr(w, 400, "a password is required");
  }
  // Syncing first makes the checks below and the unlock use the configuration as it is stored now.
  const config::Config c = syncPhone();
  if (config::Authority(c.Ostrel, "443").empty() || c.Username.empty()) {
    return writePasswordResp(w, 409, "notConfigured");
  }
  // A password that could not be kept is not tried.
  if (!secrets_.Available()) return writePasswordResp(w, 409, "noKeyring");
  if (base::Error e =
          ostrel::Unlock(*phone_, base::Context(r.StopToken()).WithTimeout(kUnlockDeadline), password)) {
    if (e.Is(ostrel::kPasswordRefused)) return writePasswordResp(w, 403, "invalid");
    if (e.Is(ostrel::kTooManyAttempts)) return writePasswordResp(w, 429, "tooManyAttempts");
    if (e.Is(ostrel::kSignInInBrowser)) return writePasswordResp(w, 409, "signIn");
    return writeErr(w, 502, e.Text());
  }
  // The password is stored only after the server has accepted it, so a refused password is never
  // kept.
  base::Error unstored;
  {
    std::lock_guard lock(configMu_);
    unstored = secrets_.Set(c.Username, password);
  }
  if (unstored) return writeErr(w, 500, "passwordNotStored: " + unstored.Text());
  // Syncing again hands the newly stored password to the session.
  syncPhone();
  writePasswordResp(w, 200, "");
}

}  // namespace server
