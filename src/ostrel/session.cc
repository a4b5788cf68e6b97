/*
 * Implements the session's configuration, its lazy sign-in and its calls that repeat once. Connect
 * builds the Transport and its Trust on first use under mu_. SignedIn serializes sign-ins on
 * loginMu_ and runs open, which tries a stored single-sign-on refresh token when discovery reports
 * sign-on, and otherwise logs in with the password. Call marks the session expired and repeats
 * once on a 401 or redirect. The http_ pointer serves as the session's identity: sign-in results
 * are applied only while currentLocked still matches, so a Configure in between discards them.
 */
#include "ostrel/session.h"

#include "config/address.h"
#include "ostrel/errors.h"
#include "ostrel/form.h"
#include "ostrel/ostrel_request.h"

namespace ostrel {
namespace {

// How long Connect fails with kRejected after the server refused the credentials.
constexpr auto kRefusalBackOff = std::chrono::seconds(600);
// 1 << 20 = 1048576 bytes, the cap on the login answer.
constexpr size_t kLoginReadLimit = 1 << 20;

// Any 3xx, such as 302 or 307, counts as a redirect here.
bool isRedirect(long status) { return status >= 300 && status < 400; }

}  // namespace

Session::Session(PinRecorder onOstrelPin, PinRecorder onPBXPin)
    : onOstrelPin_(std::move(onOstrelPin)), onPBXPin_(std::move(onPBXPin)), now_(Clock::now) {}

void Session::setClock(std::function<Clock::time_point()> now) {
  std::lock_guard lock(mu_);
  now_ = std::move(now);
}

void Session::SetTokenStore(TokenStore tokens) {
  std::lock_guard lock(mu_);
  tokens_ = std::move(tokens);
}

void Session::Configure(const Settings& s) {
  std::lock_guard lock(mu_);
  // Equal settings on a live client change nothing, so a repeated Configure keeps the cookies and
  // the refusal back-off.
  if (http_ && s == settings_) return;
  if (http_ && onlyPinsChangedLocked(s)) {
    settings_ = s;
    return;
  }
  settings_ = s;
  loggedIn_ = false;
  rejected_ = false;
  unlockRefused_ = false;
  pending_.reset();
  http_.reset();
  pbx_.reset();
}

// The records that this session's handshakes made reach the settings through the recorders
// and the next Configure; taking them in place keeps the session and a sign-in under way.
bool Session::onlyPinsChangedLocked(const Settings& s) {
  // Copying the current pins into the new settings lets one comparison cover every other field.
  Settings others = s;
  others.OstrelPin = settings_.OstrelPin;
  others.PBXPin = settings_.PBXPin;
  if (others != settings_) return false;
  // A pin the live trust refuses to adopt makes the change a full one, with a reset.
  if (s.OstrelPin != settings_.OstrelPin && !http_->trust()->adopt(s.OstrelPin)) return false;
  // A changed PBX pin before any PBX trust exists also counts as a full change.
  if (s.PBXPin != settings_.PBXPin && !(pbx_ && pbx_->adopt(s.PBXPin))) return false;
  return true;
}

Settings Session::CurrentSettings() const {
  std::lock_guard lock(mu_);
  return settings_;
}

bool Session::refusingLocked() {
  if (!rejected_) return false;
  // With rejection at time t, a call at t+599 s is still refused; at t+601 s the flag clears and
  // the next sign-in sends the credentials again.
  if (now_() - rejectedAt_ < kRefusalBackOff) return true;
  rejected_ = false;
  return false;
}

base::Result<Session::Connection> Session::Connect() {
  std::lock_guard lock(mu_);
  std::string authority = config::Authority(settings_.Ostrel, "443");
  if (authority.empty()) return base::Fail(kNotConfigured);
  if (settings_.Username.empty()) return base::Fail(kNoCredentials);
  if (refusingLocked()) return base::Fail(kRejected);
  // A new client starts with no cookie, so loggedIn_ is cleared along with it.
  if (!http_) {
    auto trust = std::make_shared<Trust>(settings_.OstrelPin, authority, onOstrelPin_);
    http_ = std::make_shared<Transport>(authority, std::move(trust));
    loggedIn_ = false;
  }
  // The Connection carries a copy of the settings taken under the lock, so the later steps of a
  // call all see one snapshot.
  return Connection{http_, authority, config::OstrelBase(settings_.Ostrel), settings_};
}

base::Result<Session::Connection> Session::SignedIn(const base::Context& ctx) {
  auto c = Connect();
  if (!c) return c;
  {
    std::lock_guard lock(mu_);
    // This fast path takes only mu_; a caller that must sign in goes on to loginMu_, taken with
    // mu_ released so the order loginMu_, mu_ holds.
    if (loggedIn_ && currentLocked(*c)) return c;
  }
  std::lock_guard signIn(loginMu_);
  // A sign-in that finished while this call waited is used as it is.
  c = Connect();
  if (!c) return c;
  {
    std::lock_guard lock(mu_);
    if (loggedIn_ && currentLocked(*c)) return c;
  }
  // open goes over the network, so it runs without mu_; concurrent callers wait on loginMu_ and
  // then find loggedIn_ set.
  base::Error e = open(ctx, *c);
  std::lock_guard lock(mu_);
  if (e) {
    // A refusal starts the back-off only for the client it came from; a Configure in between has
    // already started afresh.
    if (e.Is(kRejected) && currentLocked(*c)) {
      rejected_ = true;
      rejectedAt_ = now_();
    }
    return base::Fail(e);
  }
  if (currentLocked(*c)) loggedIn_ = true;
  return c;
}

base::Error Session::open(const base::Context& ctx, const Connection& c) {
  auto sso = discover(ctx, c);
  if (!sso) return sso.error();
  // With sign-on on, a refused token or one for another user is forgotten and the browser is asked
  // for. kSSOOff from the exchange falls through to the password login, and any other error is
  // returned.
  if (sso->on) {
    std::string token = storedToken(c.settings);
    if (token.empty()) return kSignInInBrowser;
    base::Error e = exchange(ctx, c, {{"grant", "refresh"}, {"refreshToken", token}});
    if (!e) {
      unlock(ctx, c);
      return {};
    }
    if (e.Is(kSSORefused) || e.Is(kOtherUser)) {
      forgetToken(c.settings);
      return kSignInInBrowser;
    }
    if (!e.Is(kSSOOff)) return e;
  }
  // An empty password here leads to kNoCredentials, as when there is no user name.
  if (c.settings.Password.empty()) return kNoCredentials;
  return login(ctx, c);
}

base::Error Session::login(const base::Context& ctx, const Connection& c) {
  const std::string url = ostrelURL(c.authority, c.base, "/login");
  Request req{"POST",
              url,
              {std::string(kFormBodyHeader), originHeader(c.authority), "Referer: " + url,
               std::string(kUserAgentHeader)},
              encodeValues({{"password", {c.settings.Password}},
                            {"redirectTo", {"/"}},
                            {"username", {c.settings.Username}}})};
  auto a = c.http->Do(ctx, req, kLoginReadLimit, kCallTimeout);
  if (!a) return a.error();
  // A redirect counts as success only if it set the session cookie for the base path. A 200 answer
  // is taken as refused credentials, and any other status fails with kNoSession.
  if (isRedirect(a->status)) {
    if (c.http->HasCookie(kSessionCookie, c.base + "/")) return {};
    return base::Error::Annotate(kNoSession, "login returned no session cookie");
  }
  if (a->status == 200) return kRejected;
  return base::Error::Annotate(kNoSession, "login failed (HTTP " + std::to_string(a->status) + ")");
}

base::Result<Answer> Session::Call(const base::Context& ctx, std::string_view method,
                                  std::string_view path, size_t limit,
                                  const std::optional<std::string>& jsonBody) {
  // There are at most two attempts. After an expired answer the session is expired and the loop
  // signs in again; a second expired answer is returned as it is.
  for (int attempt = 0;; ++attempt) {
    auto c = SignedIn(ctx);
    if (!c) return base::Fail(c.error());
    Request req{std::string(method),
                ostrelURL(c->authority, c->base, path),
                {std::string(kUserAgentHeader), originHeader(c->authority),
                 std::string(kAcceptJSONHeader)},
                jsonBody};
    if (jsonBody) req.headers.emplace_back(kJSONBodyHeader);
    auto a = c->http->Do(ctx, req, limit, kCallTimeout);
    // A transport failure returns at once without a repeat.
    if (!a) return a;
    if (!sessionExpired(a->status) || attempt == 1) return a;
    Expire(*c);
  }
}

void Session::Expire(const Connection& c) {
  std::lock_guard lock(mu_);
  if (currentLocked(c)) loggedIn_ = false;
}

base::Result<PBXConnection> Session::DialTLS(const base::Context& ctx) {
  auto c = SignedIn(ctx);
  if (!c) return base::Fail(c.error());
  std::string authority;
  std::shared_ptr<Trust> trust;
  {
    std::lock_guard lock(mu_);
    authority = config::Authority(settings_.PBX, "443");
    // The PBX trust is made once per session and kept until Configure resets pbx_.
    if (!authority.empty() && !pbx_) {
      pbx_ = std::make_shared<Trust>(settings_.PBXPin, authority, onPBXPin_);
    }
    trust = pbx_;
  }
  // SignedIn runs first, so a missing PBX address is reported only after a sign-in that succeeds.
  if (authority.empty()) return base::Fail(kNotConfigured);
  // The local reference to the trust keeps it alive through the dial, even if Configure drops pbx_
  // meanwhile; the dial times out after 8 seconds.
  auto conn = dialPinned(ctx, authority, std::move(trust), std::chrono::seconds(8));
  if (!conn) return base::Fail(conn.error());
  return PBXConnection{std::move(*conn), authority};
}

}  // namespace ostrel
