/*
 * Maps the public password and token calls onto three private helpers that pass service, key and
 * secret to the nuvro_kc_ calls and turn the returned KeyringStatus into a result. Passwords and
 * tokens differ only in the service string, so both follow one set of rules: a missing item on
 * lookup is the shared kNoStoredPassword, a missing item on delete is success, and only kFailed
 * becomes describe's text for the operation.
 */
#include "secret/secret.h"

#include "secret/keyring.h"

namespace secret {

// Is() compares against this one object, not its text, as secret_test checks, so callers must test
// with Is(kNoStoredPassword).
const base::Error kNoStoredPassword("no stored password");

namespace {

base::Error store(const char* service, std::string_view key, std::string_view secret) {
  KeyringStatus status =
      nuvro_kc_set(service, std::string(key), secret.substr(0, secret.find('\0')));
  if (status.outcome == KeyringStatus::kFailed) return describe("store", status);
  return {};
}

base::Result<std::string> lookup(const char* service, std::string_view key) {
  std::string secret;
  KeyringStatus status = nuvro_kc_get(service, std::string(key), secret);
  switch (status.outcome) {
    case KeyringStatus::kOk:
      return secret;
    case KeyringStatus::kNotFound:
      return base::Fail(kNoStoredPassword);
    case KeyringStatus::kFailed:
      break;
  }
  return base::Fail(describe("lookup", status));
}

base::Error forget(const char* service, std::string_view key) {
  KeyringStatus status = nuvro_kc_delete(service, std::string(key));
  if (status.outcome == KeyringStatus::kFailed) return describe("delete", status);
  return {};
}

}  // namespace

base::Error Set(std::string_view key, std::string_view password) {
  return store(kPasswordService, key, password);
}
base::Result<std::string> Get(std::string_view key) { return lookup(kPasswordService, key); }
// Any failure, locked or unreachable keyring included, answers false, not only a missing item.
bool Has(std::string_view key) { return lookup(kPasswordService, key).has_value(); }
base::Error Delete(std::string_view key) { return forget(kPasswordService, key); }

base::Error SetToken(std::string_view key, std::string_view token) {
  return store(kTokenService, key, token);
}
base::Result<std::string> GetToken(std::string_view key) { return lookup(kTokenService, key); }
base::Error DeleteToken(std::string_view key) { return forget(kTokenService, key); }

bool Available() { return keyringProblem().empty(); }
std::string Problem() { return keyringProblem(); }

bool SameAccount(std::string_view storedUnder, std::string_view user) {
  // An empty storedUnder serves any user, even an empty one.
  return storedUnder.empty() || storedUnder == user;
}

}  // namespace secret
