/*
 * HTTP handlers that drive ostrel_->Session(). SSO reports or ends a single sign-on. SSOStart gets
 * the identity provider's address and passes it to the browser opener. SSOCallback completes the
 * sign-in from the query the browser brings back and renders the outcome page. SSOStart records
 * the page language in ssoLocale_ for that later callback, which arrives as a separate request.
 * Password unlocks the session first and only then keeps the password in the secret store.
 */
#include "server/signin_routes.h"

#include "base/json.h"
#include "base/log.h"
#include "base/net.h"
#include "base/strings.h"
#include "httpd/escape.h"
#include "config/address.h"
#include "ostrel/errors.h"
#include "ostrel/unlock.h"
#include "ostrel/unlock.h"
#include "server/body.h"
#include "server/error_codes.h"
#include "server/reply.h"
#include "server/sso_page.h"

namespace server {
namespace {

// Each deadline is joined with the request's stop token, so a call ends at whichever comes first.
constexpr auto kSignInDeadline = std::chrono::seconds(20);
constexpr auto kUnlockDeadline = std::chrono::seconds(20);

// This server's own callback address, on the port the request came in on.
base::Result<std::string> callbackURL(const httpd::Request& r) {
  if (r.LocalAddr().empty()) return base::Fail("cannot tell which port this server is on");
  auto local = base::SplitHostPort(r.LocalAddr());
  if (!local) return base::Fail(local.error());
  return "http://127.0.0.1:" + local->port + "/sso/callback";
}

// English for a locale that begins with "en", Italian for any other.
std::string pageLocale(std::string_view locale) {
  // The match ignores case, so "EN-gb" gives "en", while "" and "fr" both give "it".
  return base::HasPrefixFold(locale, "en") ? "en" : "it";
}

// Every key of the query with its values in order; pairs that do not decode are left out.
ostrel::CallbackQuery callbackQuery(std::string_view rawQuery) {
  ostrel::CallbackQuery query;
  // A repeated key gathers its values in order: "a=1&a=2" gives a → {"1", "2"}.
  for (auto& [key, value] : httpd::ParseQuery(rawQuery).pairs) query[key].push_back(std::move(value));
  return query;
}

std::string ssoStatus(bool signedIn) {
  base::json::Writer j;
  j.BeginObject().Member("signedIn", signedIn).EndObject();
  return j.Take();
}

void writePasswordResp(httpd::ResponseWriter& w, unsigned status, std::string_view error) {
  base::json::Writer j;
  j.BeginObject().Member("ok", error.empty());
  if (!error.empty()) j.Member("error", error);
  j.EndObject();
  writeJSON(w, status, j.Text());
}

}  // namespace

void SignInRoutes::SSO(httpd::ResponseWriter& w, httpd::Request& r) {
  ostrel_->Sync();
  if (r.Method() == "GET") return writeJSON(w, 200, ssoStatus(ostrel_->Session().SignedInWithSSO()));
  if (r.Method() == "DELETE") {
    ostrel_->Session().SignOut();
    return writeJSON(w, 200, ssoStatus(false));
  }
  writeErr(w, 405, "GET or DELETE required");
}

void SignInRoutes::SSOStart(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  std::string locale;
  // A missing or unreadable body asks for no language.
  if (auto body = readCapped(r, 4096)) base::json::DecodeText(*body, {{"locale", &locale}});
  auto callback = callbackURL(r);
  if (!callback) return writeErr(w, 500, callback.error().Text());
  ostrel_->Sync();
  const base::Context ctx = base::Context(r.StopToken()).WithTimeout(kSignInDeadline);
  std::string lang = pageLocale(locale);
  // The language is stored before BeginSignIn and is kept even when that call fails. The atomic
  // shared pointer lets the callback request read it while another start replaces it.
  ssoLocale_.store(std::make_shared<const std::string>(lang));
  auto url = ostrel_->Session().BeginSignIn(ctx, *callback, lang);
  if (!url) return writeErr(w, url.error().Is(ostrel::kSSOOff) ? 409 : 502, url.error().Text());
  // A truthy result from the opener makes opened false, and so does having no opener at all.
  const bool opened = openBrowser_ && !openBrowser_(*url);
  base::json::Writer j;
  j.BeginObject().Member("url", *url).Member("opened", opened).EndObject();
  writeJSON(w, 200, j.Text());
}

void SignInRoutes::SSOCallback(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "GET") return writeErr(w, 405, "GET required");
  const base::Context ctx = base::Context(r.StopToken()).WithTimeout(kSignInDeadline);
  base::Error err = ostrel_->Session().CompleteSignIn(ctx, callbackQuery(r.RawQuery()));
  if (err) {
    callbackFailures_.Write("single sign-on not completed: " + err.Text());
  } else if (raiseWindow_) {
    raiseWindow_();
  }
  std::shared_ptr<const std::string> lang = ssoLocale_.load();
  // Before any start the pointer is null, and the empty language makes the page Italian.
  writeCallbackPage(w, lang ? *lang : "", err);
}

void SignInRoutes::Password(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  std::string password;
  auto body = readCapped(r, 4096);
  // A missing body, JSON that does not decode, or an empty password each answer 400 before the
  // configuration is read.
  if (!body || base::json::DecodeText(*body, {{"password", &password}}) || password.empty()) {
    return writeErr(w, 400, "a password is required");
  }
  const config::Config c = ostrel_->Sync();
  if (config::Authority(c.Ostrel, "443").empty() || c.Username.empty()) {
    return writePasswordResp(w, 409, "notConfigured");
  }
  // A password that could not be kept is not tried.
  if (!secrets_.Available()) return writePasswordResp(w, 409, "noKeyring");
  const auto ctx = base::Context(r.StopToken()).WithTimeout(kUnlockDeadline);
  // Each known refusal gets its own status and code (403, 429, 409) so the client can tell them
  // apart. Any other failure answers 502 with its text.
  if (base::Error e = ostrel::Unlock(ostrel_->Session(), ctx, password)) {
    if (e.Is(ostrel::kPasswordRefused)) return writePasswordResp(w, 403, "invalid");
    if (e.Is(ostrel::kTooManyAttempts)) return writePasswordResp(w, 429, "tooManyAttempts");
    if (e.Is(ostrel::kSignInInBrowser)) return writePasswordResp(w, 409, "signIn");
    return writeErr(w, 502, e.Text());
  }
  base::Error unstored;
  {
    // The secret is written under the config store's lock, so it does not interleave with other
    // holders of that lock.
    auto lock = config_->Lock();
    unstored = secrets_.Set(c.Username, password);
  }
  // The unlock has already succeeded at this point, yet the reply is an error because the password
  // could not be kept.
  if (unstored) return writeErr(w, coded(ErrorCode::kPasswordNotStored, unstored.Text()));
  ostrel_->Sync();
  writePasswordResp(w, 200, "");
}

}  // namespace server
