// Single sign-on: discovery, the browser sign-in with state and PKCE (S256), and the
// exchange of a code or a refresh token for a session at the Ostrel server.
#include <openssl/sha.h>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "base/json.h"
#include "base/quote.h"
#include "base/strings.h"
#include "ostrel/session.h"
#include "ostrel/errors.h"
#include "ostrel/form.h"
#include "ostrel/ostrel_request.h"
#include "ostrel/random_token.h"

namespace ostrel {
namespace {

// Bounds the bodies read from discovery and exchange to 64 KiB (64 << 10 = 65536 bytes).
constexpr size_t kSSOReadLimit = 64 << 10;
// A callback arriving more than ten minutes after BeginSignIn counts as no pending sign-in.
constexpr auto kSignInLifetime = std::chrono::seconds(600);
constexpr std::string_view kSSOPath = "/api/system/client/sso";

// Gives the first value of key, or empty when the key is absent or has no values, so a repeated
// key is read by its first occurrence.
std::string first(const CallbackQuery& query, const std::string& key) {
  auto it = query.find(key);
  return it == query.end() || it->second.empty() ? std::string() : it->second.front();
}

// The S256 challenge is the SHA-256 of the verifier's text, base64url-encoded. Its 32 digest bytes
// give the 43 characters the tests check.
std::string codeChallenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64URL(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

// The endpoint with the sign-in's query keys set over its own; nothing when it is unusable.
std::optional<std::string> authorizationURL(std::string_view endpoint, const Values& keys) {
  auto parsed = boost::urls::parse_uri(endpoint);
  if (!parsed || base::ToLower(parsed->scheme()) != "https") return std::nullopt;
  boost::urls::url u(*parsed);
  Values query;
  // The endpoint's own query keys are kept, and a key without a value becomes an empty value. The
  // sign-in's keys then replace any with the same name, and the encoded query comes out in key
  // order, as the tests expect.
  for (auto param : u.params()) {
    query[param.key].push_back(param.has_value ? param.value : std::string());
  }
  for (const auto& [key, values] : keys) query[key] = values;
  // The check above accepts any case of the scheme; this writes it back in lowercase.
  u.set_scheme("https");
  u.set_encoded_query(encodeValues(query));
  return std::string(u.buffer());
}

}  // namespace

// A status other than 200, or a body that does not decode, yields a discovery that is off rather
// than an error. Only a failed request fails.
base::Result<Session::Discovery> Session::discover(const base::Context& ctx, const Connection& c) {
  Request req{"GET",
              ostrelURL(c.authority, c.base, kSSOPath),
              {std::string(kAcceptJSONHeader), std::string(kUserAgentHeader)},
              std::nullopt};
  auto a = c.http->Do(ctx, req, kSSOReadLimit, kCallTimeout);
  if (!a) return base::Fail(a.error());
  Discovery d;
  bool enabled = false;
  if (a->status != 200 ||
      base::json::DecodeText(a->body, {{"enabled", &enabled},
                                       {"authorizationEndpoint", &d.authorizationEndpoint},
                                       {"clientId", &d.clientID},
                                       {"scope", &d.scope}})) {
    return Discovery{};
  }
  // Single sign-on counts as on only when it is enabled and both the endpoint and the client id
  // are present. For example, an empty clientId turns it off.
  d.on = enabled && !d.authorizationEndpoint.empty() && !d.clientID.empty();
  return d;
}

base::Result<std::string> Session::BeginSignIn(const base::Context& ctx,
                                              const std::string& redirectURI,
                                              const std::string& locale) {
  auto c = Connect();
  if (!c) return base::Fail(c.error());
  auto d = discover(ctx, *c);
  if (!d) return base::Fail(d.error());
  if (!d->on) return base::Fail(kSSOOff);
  // The verifier stays here until the exchange, and only its challenge goes to the browser. The
  // state ties the callback to this sign-in; randomToken(16) gives the 22 characters the tests
  // check.
  auto verifier = randomToken(32);
  if (!verifier) return base::Fail(verifier.error());
  auto state = randomToken(16);
  if (!state) return base::Fail(state.error());

  Values keys{{"response_type", {"code"}},
              {"client_id", {d->clientID}},
              {"redirect_uri", {redirectURI}},
              {"scope", {d->scope}},
              {"state", {*state}},
              {"code_challenge", {codeChallenge(*verifier)}},
              {"code_challenge_method", {"S256"}},
              {"login_hint", {c->settings.Username}}};
  if (!locale.empty()) keys["ui_locales"] = {locale};
  auto url = authorizationURL(d->authorizationEndpoint, keys);
  if (!url) {
    return base::Fail(base::Error::Annotate(
        kNoSession, "unusable sign-in address " + base::Quote(d->authorizationEndpoint)));
  }
  // Only one sign-in is pending at a time. A second BeginSignIn replaces the first, so the first
  // one's state no longer matches.
  std::lock_guard lock(mu_);
  pending_ = PendingSignIn{*state, *verifier, redirectURI, now_()};
  return *url;
}

base::Error Session::CompleteSignIn(const base::Context& ctx, const CallbackQuery& query) {
  std::optional<PendingSignIn> p;
  Clock::time_point now;
  {
    std::lock_guard lock(mu_);
    // The pending sign-in is taken out only when the state matches. This makes each sign-in
    // complete at most once, and a foreign state leaves it in place.
    if (pending_ && first(query, "state") == pending_->state) {
      p = std::move(pending_);
      pending_.reset();
    }
    now = now_();
  }
  // An expired sign-in has already been removed above, so it is used up as well. For example, a
  // callback 601 seconds after BeginSignIn fails, and a retry with the clock set back still finds
  // nothing.
  if (!p || now - p->started > kSignInLifetime) return kNoSignInPending;
  // The description may be empty, which leaves a trailing space in the message (for example
  // "access_denied ").
  if (std::string error = first(query, "error"); !error.empty()) {
    return base::Error::Annotate(kSSORefused, error + " " + first(query, "error_description"));
  }
  std::string code = first(query, "code");
  if (code.empty()) return kNoSignInPending;

  auto c = Connect();
  if (!c) return c.error();
  // loginMu_ is held across the exchange, unlock and the flag update, so these steps run under one
  // lock for this session.
  std::lock_guard signIn(loginMu_);
  std::vector<std::pair<std::string, std::string>> grant{
      {"grant", "code"}, {"code", code}, {"verifier", p->verifier}, {"redirectUri", p->redirectURI}};
  // The issuer is forwarded only when the callback carries one.
  if (std::string iss = first(query, "iss"); !iss.empty()) grant.emplace_back("iss", iss);
  if (base::Error e = exchange(ctx, *c, std::move(grant))) return e;
  unlock(ctx, *c);
  std::lock_guard lock(mu_);
  // The flags change only when currentLocked accepts the connection used. Either way the call
  // reports success.
  if (currentLocked(*c)) {
    loggedIn_ = true;
    rejected_ = false;
  }
  return {};
}

base::Error Session::exchange(const base::Context& ctx, const Connection& c,
                             std::vector<std::pair<std::string, std::string>> grant) {
  // Members in key order, as an encoded string map reads.
  std::map<std::string, std::string> members(grant.begin(), grant.end());
  // Set after the grant is copied in, so the configured user name overrides any username key in
  // the grant.
  members["username"] = c.settings.Username;
  base::json::Writer w;
  w.BeginObject();
  for (const auto& [key, value] : members) w.Member(key, value);
  w.EndObject();
  Request req{"POST",
              ostrelURL(c.authority, c.base, kSSOPath),
              {std::string(kJSONBodyHeader), std::string(kAcceptJSONHeader),
               originHeader(c.authority), std::string(kUserAgentHeader)},
              w.Take()};
  auto a = c.http->Do(ctx, req, kSSOReadLimit, kCallTimeout);
  if (!a) return a.error();

  bool ok = false;
  std::string error, refreshToken;
  // An unparsable body leaves ok false and error empty, which ends in the generic HTTP message at
  // the end.
  if (auto v = base::json::Parse(a->body)) {
    base::json::Decode(*v, {{"ok", &ok}, {"error", &error}, {"refreshToken", &refreshToken}});
  }
  if (a->status == 200 && ok && !refreshToken.empty()) {
    // The token is kept only if the server also set its session cookie under the base path.
    // Otherwise the call fails with kNoSession and nothing is stored.
    if (!c.http->HasCookie(kSessionCookie, c.base + "/")) {
      return base::Error::Annotate(kNoSession, "single sign-on returned no session cookie");
    }
    keepToken(c.settings, refreshToken);
    return {};
  }
  // Each known error word maps to its own error. For example, "wrongUser" gives kOtherUser, and
  // "unknownUser" gives kRejected. Any other word falls through to kNoSession with the status.
  if (error == "off") return kSSOOff;
  if (error == "refused") return kSSORefused;
  if (error == "wrongUser") return kOtherUser;
  if (error == "unknownUser") return kRejected;
  return base::Error::Annotate(
      kNoSession, "single sign-on answered HTTP " + std::to_string(a->status) + " " + error);
}

}  // namespace ostrel
