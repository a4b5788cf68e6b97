// The refresh token of single sign-on: kept in the token store between runs, and the last
// one read or written remembered in memory with its key.
#include "base/strings.h"
#include "config/address.h"
#include "ostrel/session.h"

namespace ostrel {

std::string tokenAccount(const Settings& s) {
  return base::ToLower(s.Username) + "@" + config::Authority(s.Ostrel, "443");
}

// A store that fails (a keyring still locked) is asked again next time; only an answer,
// a token or none, is remembered.
std::string Session::storedToken(const Settings& s) {
  const std::string key = tokenAccount(s);
  TokenStore store;
  {
    std::lock_guard lock(mu_);
    if (key == ssoAccount_) return ssoToken_;
    store = tokens_;
  }
  std::optional<std::string> token;
  if (store.Get) {
    auto got = store.Get(key);
    if (!got) return {};
    token = *got;
  }
  std::lock_guard lock(mu_);
  ssoAccount_ = key;
  ssoToken_ = token.value_or("");
  return ssoToken_;
}

void Session::keepToken(const Settings& s, const std::string& token) {
  const std::string key = tokenAccount(s);
  TokenStore store;
  {
    std::lock_guard lock(mu_);
    if (key == ssoAccount_ && token == ssoToken_) return;
    ssoAccount_ = key;
    ssoToken_ = token;
    store = tokens_;
  }
  if (store.Set) store.Set(key, token);  // a failure costs only a browser sign-in next run
}

void Session::forgetToken(const Settings& s) {
  const std::string key = tokenAccount(s);
  TokenStore store;
  {
    std::lock_guard lock(mu_);
    if (key == ssoAccount_) ssoToken_.clear();
    store = tokens_;
  }
  if (store.Delete) store.Delete(key);
}

bool Session::SignedInWithSSO() {
  Settings s;
  {
    std::lock_guard lock(mu_);
    s = settings_;
  }
  if (s.Username.empty() || config::Authority(s.Ostrel, "443").empty()) return false;
  return !storedToken(s).empty();
}

void Session::SignOut() {
  Settings s;
  {
    std::lock_guard lock(mu_);
    loggedIn_ = false;
    http_.reset();
    s = settings_;
  }
  forgetToken(s);
}

}  // namespace ostrel
