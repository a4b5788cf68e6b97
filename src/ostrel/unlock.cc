/*
 * Posts a password to the server's account unlock endpoint as a form and maps the JSON answer to
 * errors. Session::unlock sends the stored settings password and, on a refusal or lockout, sets
 * unlockRefused_ under mu_ so it is not sent again. Unlock first gets a signed-in connection
 * through SignedIn, then posts the caller's password.
 */
#include "ostrel/unlock.h"

#include "base/json.h"
#include "ostrel/errors.h"
#include "ostrel/form.h"
#include "ostrel/ostrel_request.h"

namespace ostrel {
namespace {

// 64 << 10 is 65536 bytes, the most of the answer that is read.
constexpr size_t kUnlockReadLimit = 64 << 10;

base::Error postUnlock(const base::Context& ctx, const Session::Connection& c,
                       const std::string& password) {
  Request req{"POST",
              ostrelURL(c.authority, c.base, "/api/account/unlock"),
              {std::string(kFormBodyHeader), std::string(kAcceptJSONHeader),
               originHeader(c.authority), std::string(kUserAgentHeader)},
              encodeValues({{"password", {password}}})};
  auto a = c.http->Do(ctx, req, kUnlockReadLimit, kCallTimeout);
  if (!a) return a.error();
  const std::string status = std::to_string(a->status);
  bool ok = false;
  std::string error;
  // A body that does not decode, such as an HTML error page, becomes kNoSession with only the HTTP
  // status.
  if (base::json::DecodeText(a->body, {{"ok", &ok}, {"error", &error}})) {
    return base::Error::Annotate(kNoSession, "unlock answered HTTP " + status);
  }
  // ok true is success whatever the HTTP status, even 500.
  if (ok) return {};
  if (error == "invalid") return kPasswordRefused;
  if (error == "tooManyAttempts") return kTooManyAttempts;
  // Any other error word is appended, e.g. a 403 with "disabled" gives "unlock answered HTTP 403
  // disabled".
  return base::Error::Annotate(kNoSession, "unlock answered HTTP " + status + " " + error);
}

}  // namespace

// A stored password that the server refused is not sent again until the settings change.
void Session::unlock(const base::Context& ctx, const Connection& c) {
  {
    std::lock_guard lock(mu_);
    // Nothing is sent without a stored password or once a refusal has been remembered.
    if (c.settings.Password.empty() || unlockRefused_) return;
  }
  // mu_ is released before this point, so it is not held during the network call.
  base::Error e = postUnlock(ctx, c, c.settings.Password);
  if (e.Is(kPasswordRefused) || e.Is(kTooManyAttempts)) {
    std::lock_guard lock(mu_);
    // Only a refusal or lockout, while currentLocked(c) holds, sets the flag; any other error
    // leaves it unset so a later call posts again.
    if (currentLocked(c)) unlockRefused_ = true;
  }
}

base::Error Unlock(Session& session, const base::Context& ctx, const std::string& password) {
  // A failed sign-in, such as missing credentials, is returned without posting.
  auto c = session.SignedIn(ctx);
  if (!c) return c.error();
  return postUnlock(ctx, *c, password);
}

}  // namespace ostrel
