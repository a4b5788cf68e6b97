// Single sign-on in the user's browser: /api/sso reports and ends the session, /api/sso/start
// opens the identity provider's address, and the unguarded /sso/callback completes the
// sign-in when the browser comes back and shows the outcome there.
#include <cstdio>

#include "base/json.h"
#include "base/net.h"
#include "base/strings.h"
#include "httpd/escape.h"
#include "ostrel/errors.h"
#include "server/body.h"
#include "server/reply.h"
#include "server/server.h"
#include "server/sso_page.h"

namespace server {
namespace {

constexpr auto kSignInDeadline = std::chrono::seconds(20);

// This server's own callback address, on the port the request came in on.
base::Result<std::string> callbackURL(const httpd::Request& r) {
  if (r.LocalAddr().empty()) return base::Fail("cannot tell which port this server is on");
  auto local = base::SplitHostPort(r.LocalAddr());
  if (!local) return base::Fail(local.error());
  return "http://127.0.0.1:" + local->port + "/sso/callback";
}

// English for a locale that begins with "en", Italian for any other.
std::string pageLocale(std::string_view locale) {
  return base::HasPrefixFold(locale, "en") ? "en" : "it";
}

// Every key of the query with its values in order; pairs that do not decode are left out.
ostrel::CallbackQuery callbackQuery(std::string_view rawQuery) {
  ostrel::CallbackQuery query;
  for (auto& [key, value] : httpd::ParseQuery(rawQuery).pairs) query[key].push_back(std::move(value));
  return query;
}

std::string ssoStatus(bool signedIn) {
  base::json::Writer j;
  j.BeginObject().Member("signedIn", signedIn).EndObject();
  return j.Take();
}

}  // namespace

void Server::handleSSO(httpd::ResponseWriter& w, httpd::Request& r) {
  syncPhone();
  if (r.Method() == "GET") return writeJSON(w, 200, ssoStatus(phone_->SignedInWithSSO()));
  if (r.Method() == "DELETE") {
    phone_->SignOut();
    return writeJSON(w, 200, ssoStatus(false));
  }
  writeErr(w, 405, "GET or DELETE required");
}

void Server::handleSSOStart(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  std::string locale;
  // A missing or unreadable body asks for no language.
  if (auto body = readCapped(r, 4096)) base::json::DecodeText(*body, {{"locale", &locale}});
  auto callback = callbackURL(r);
  if (!callback) return writeErr(w, 500, callback.error().Text());
  syncPhone();
  const base::Context ctx = base::Context(r.StopToken()).WithTimeout(kSignInDeadline);
  std::string lang = pageLocale(locale);
  ssoLocale_.store(std::make_shared<const std::string>(lang));
  auto url = phone_->BeginSignIn(ctx, *callback, lang);
  if (!url) return writeErr(w, url.error().Is(ostrel::kSSOOff) ? 409 : 502, url.error().Text());
  const bool opened = openBrowser_ && !openBrowser_(*url);
  base::json::Writer j;
  j.BeginObject().Member("url", *url).Member("opened", opened).EndObject();
  writeJSON(w, 200, j.Text());
}

void Server::handleSSOCallback(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "GET") return writeErr(w, 405, "GET required");
  const base::Context ctx = base::Context(r.StopToken()).WithTimeout(kSignInDeadline);
  base::Error err = phone_->CompleteSignIn(ctx, callbackQuery(r.RawQuery()));
  if (err) {
    std::fprintf(stderr, "single sign-on not completed: %s\n", err.Text().c_str());
  } else if (raiseWindow_) {
    raiseWindow_();
  }
  std::shared_ptr<const std::string> lang = ssoLocale_.load();
  writeCallbackPage(w, lang ? *lang : "", err);
}

}  // namespace server
