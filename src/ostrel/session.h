// The program's one session with the company's Ostrel server and its PBX. It holds the
// settings the local API server gives it (Configure, before every use), keeps a cookie session
// that it opens lazily — by password login or with a stored single-sign-on refresh token — and
// opens again, once per call, when the server answers 401 or a redirect. After the server
// refuses the credentials it sends none for 600 seconds, unless the settings change. Every
// connection to the server and to the PBX is held to the certificate record of that server
// (trust.h); new records go to the two recorders given at construction.
//
// The calls of each domain (softphone.h, features.h, unlock.h, ...) are small clients made of
// Call, so a new domain adds a file rather than members here.
//
// Thread-safe. Locks are taken in the order loginMu_, mu_; mu_ is never held across network
// traffic, and the recorders and the token store are called with no lock of mu_ held.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/settings.h"
#include "ostrel/tls_connection.h"
#include "ostrel/token_store.h"
#include "ostrel/transport.h"
#include "ostrel/trust.h"

namespace ostrel {

// The query of the sign-on callback: key → values, as the browser sent them.
using CallbackQuery = std::map<std::string, std::vector<std::string>>;

// An open PBX connection and the authority it reached.
struct PBXConnection {
  std::unique_ptr<TLSConnection> conn;
  std::string authority;
};

class Session {
 public:
  using Clock = std::chrono::steady_clock;

  // New: an unconfigured session; the recorders are called with (authority, record).
  Session(PinRecorder onOstrelPin, PinRecorder onPBXPin);

  // Takes the settings. Changed settings start a fresh session with fresh certificate
  // records and lift the refusal back-off, except when only a certificate record changed
  // to what that server's session already saw: that record is taken in place.
  void Configure(const Settings& s);
  void SetTokenStore(TokenStore tokens);

  // The settings last configured.
  Settings CurrentSettings() const;

  // A pinned TLS connection to the PBX, for a signed-in client only.
  base::Result<PBXConnection> DialTLS(const base::Context& ctx);

  // Single sign-on through the system browser: the address to open, for a callback to
  // redirectURI; then the callback's query, which completes the sign-in.
  base::Result<std::string> BeginSignIn(const base::Context& ctx, const std::string& redirectURI,
                                        const std::string& locale);
  base::Error CompleteSignIn(const base::Context& ctx, const CallbackQuery& query);
  // Whether a refresh token is held for the configured user and server.
  bool SignedInWithSSO();
  // Ends the session and forgets the refresh token.
  void SignOut();

  // For tests: the clock of the refusal back-off and of the sign-in's 600 seconds.
  void setClock(std::function<Clock::time_point()> now);

  // The session's HTTP client with what a request needs.
  struct Connection {
    std::shared_ptr<Transport> http;
    std::string authority;  // the Ostrel server's, default port 443
    std::string base;       // its base path
    Settings settings;
  };
  // The connection, without signing in.
  base::Result<Connection> Connect();
  // The connection, signed in.
  base::Result<Connection> SignedIn(const base::Context& ctx);
  // Marks the session that c was signed in with as expired, so that the next call signs in
  // again; a session that Configure or SignOut has replaced already is left alone.
  void Expire(const Connection& c);
  // A call to path under the base path, with jsonBody when given, reading at most limit
  // bytes; repeated once after signing in again when the session had expired.
  base::Result<Answer> Call(const base::Context& ctx, std::string_view method,
                            std::string_view path, size_t limit,
                            const std::optional<std::string>& jsonBody);

 private:
  struct PendingSignIn {
    std::string state;
    std::string verifier;
    std::string redirectURI;
    Clock::time_point started;
  };
  struct Discovery {
    bool on = false;
    std::string authorizationEndpoint;
    std::string clientID;
    std::string scope;
  };

  bool refusingLocked();
  // Whether c is still the session client (Configure or SignOut may have dropped it).
  bool currentLocked(const Connection& c) const { return http_ == c.http; }
  base::Error open(const base::Context& ctx, const Connection& c);
  base::Error login(const base::Context& ctx, const Connection& c);
  base::Result<Discovery> discover(const base::Context& ctx, const Connection& c);
  base::Error exchange(const base::Context& ctx, const Connection& c,
                       std::vector<std::pair<std::string, std::string>> grant);
  // Gives the server the stored domain password after a single-sign-on session (unlock.cc).
  void unlock(const base::Context& ctx, const Connection& c);
  std::string storedToken(const Settings& s);
  void keepToken(const Settings& s, const std::string& token);
  void forgetToken(const Settings& s);
  bool onlyPinsChangedLocked(const Settings& s);

  const PinRecorder onOstrelPin_;
  const PinRecorder onPBXPin_;
  std::mutex loginMu_;

  mutable std::mutex mu_;
  Settings settings_;
  std::shared_ptr<Transport> http_;  // holds the Ostrel server's Trust
  std::shared_ptr<Trust> pbx_;
  bool loggedIn_ = false;
  bool rejected_ = false;
  Clock::time_point rejectedAt_;
  TokenStore tokens_;
  std::string ssoAccount_;
  std::string ssoToken_;
  std::optional<PendingSignIn> pending_;
  bool unlockRefused_ = false;
  std::function<Clock::time_point()> now_;
};

// The key of a refresh token: the user name in lower case, "@", the Ostrel authority.
std::string tokenAccount(const Settings& s);

}  // namespace ostrel
