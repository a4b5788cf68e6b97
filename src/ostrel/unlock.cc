// The account unlock: after a single-sign-on session the server is also given the user's
// domain password, and the local API server checks a password with it before storing it.
#include "base/json.h"
#include "ostrel/client.h"
#include "ostrel/errors.h"
#include "ostrel/form.h"
#include "ostrel/ostrel_request.h"

namespace ostrel {
namespace {

constexpr size_t kUnlockReadLimit = 64 << 10;

}  // namespace

// A stored password that the server refused is not sent again until the settings change.
void Client::unlock(const base::Context& ctx, const Connection& c) {
  {
    std::lock_guard lock(mu_);
    if (c.settings.Password.empty() || unlockRefused_) return;
  }
  base::Error e = postUnlock(ctx, c, c.settings.Password);
  if (e.Is(kPasswordRefused) || e.Is(kTooManyAttempts)) {
    std::lock_guard lock(mu_);
    if (currentLocked(c)) unlockRefused_ = true;
  }
}

base::Error Client::postUnlock(const base::Context& ctx, const Connection& c,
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
  if (base::json::DecodeText(a->body, {{"ok", &ok}, {"error", &error}})) {
    return base::Error::Annotate(kNoSession, "unlock answered HTTP " + status);
  }
  if (ok) return {};
  if (error == "invalid") return kPasswordRefused;
  if (error == "tooManyAttempts") return kTooManyAttempts;
  return base::Error::Annotate(kNoSession, "unlock answered HTTP " + status + " " + error);
}

base::Error Client::Unlock(const base::Context& ctx, const std::string& password) {
  auto c = session(ctx);
  if (!c) return c.error();
  return postUnlock(ctx, *c, password);
}

}  // namespace ostrel
