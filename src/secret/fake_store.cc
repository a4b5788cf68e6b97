/*
 * Implements an in-memory secret store for tests by handing out Ops lambdas that route each
 * password or token call through put, find or erase on one of two maps. Each routed call takes
 * mu_, and begin records it in calls_ and picks its failure: a FailOn error for that operation
 * first, otherwise the MakeUnavailable problem worded as a keychain error. The Put, Password and
 * Token helpers use the same lock but record nothing. Secrets are cut at their first NUL byte when
 * stored, and a missing key reads as kNoStoredPassword.
 */
#include "secret/fake_store.h"

#include "secret/secret.h"

namespace secret::testing {
namespace {

// Get, Has and GetToken fall out of the switch to "lookup", as does any value the switch does not
// name.
const char* operationWord(Operation operation) {
  switch (operation) {
    case Operation::Set:
    case Operation::SetToken:
      return "store";
    case Operation::Delete:
    case Operation::DeleteToken:
      return "delete";
    case Operation::Get:
    case Operation::Has:
    case Operation::GetToken:
      break;
  }
  return "lookup";
}

std::optional<std::string> found(const std::map<std::string, std::string, std::less<>>& secrets,
                                 std::string_view key) {
  auto it = secrets.find(key);
  if (it == secrets.end()) return std::nullopt;
  return it->second;
}

std::string upToNul(std::string_view secret) {
  // find gives npos when there is no NUL, and substr then keeps the whole string, while "ab\0cd"
  // keeps "ab".
  return std::string(secret.substr(0, secret.find('\0')));
}

}  // namespace

Ops FakeStore::ops() {
  return {
      .Get = [this](std::string_view key) { return find(passwords_, Operation::Get, key); },
      .Has =
          [this](std::string_view key) {
            // Has turns every failure, a missing key included, into false.
            return find(passwords_, Operation::Has, key).has_value();
          },
      .Set =
          [this](std::string_view key, std::string_view password) {
            return put(passwords_, Operation::Set, key, password);
          },
      .Delete = [this](std::string_view key) { return erase(passwords_, Operation::Delete, key); },
      .Available =
          [this] {
            std::lock_guard lock(mu_);
            // Only MakeUnavailable affects this, so FailOn errors leave the store available.
            return !problem_.has_value();
          },
      .Problem =
          [this] {
            std::lock_guard lock(mu_);
            // The problem is empty while the store is available.
            return problem_.value_or("");
          },
      .GetToken = [this](std::string_view key) { return find(tokens_, Operation::GetToken, key); },
      .SetToken =
          [this](std::string_view key, std::string_view token) {
            return put(tokens_, Operation::SetToken, key, token);
          },
      .DeleteToken =
          [this](std::string_view key) { return erase(tokens_, Operation::DeleteToken, key); },
  };
}

void FakeStore::FailOn(Operation operation, base::Error error) {
  std::lock_guard lock(mu_);
  // A later FailOn for the same operation replaces the earlier error.
  failures_[operation] = std::move(error);
}

void FakeStore::MakeUnavailable(std::string problem) {
  std::lock_guard lock(mu_);
  problem_ = std::move(problem);
}

void FakeStore::Recover() {
  std::lock_guard lock(mu_);
  // Recover keeps the recorded calls and the stored secrets.
  failures_.clear();
  problem_.reset();
}

void FakeStore::PutPassword(std::string_view key, std::string_view password) {
  std::lock_guard lock(mu_);
  passwords_[std::string(key)] = upToNul(password);
}

void FakeStore::PutToken(std::string_view key, std::string_view token) {
  std::lock_guard lock(mu_);
  tokens_[std::string(key)] = upToNul(token);
}

std::optional<std::string> FakeStore::Password(std::string_view key) const {
  std::lock_guard lock(mu_);
  return found(passwords_, key);
}

std::optional<std::string> FakeStore::Token(std::string_view key) const {
  std::lock_guard lock(mu_);
  return found(tokens_, key);
}

std::vector<Call> FakeStore::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

base::Error FakeStore::begin(Operation operation, std::string_view key) {
  // The caller must hold mu_. The call is recorded before its failure is decided, so Calls lists
  // failed operations too.
  calls_.push_back({operation, std::string(key)});
  // A FailOn error wins over the unavailability message.
  if (auto it = failures_.find(operation); it != failures_.end()) return it->second;
  if (problem_) {
    // For example, Set with the problem "no keyring here" gives "keychain store failed: no keyring
    // here".
    return base::Error(std::string("keychain ") + operationWord(operation) +
                       " failed: " + *problem_);
  }
  return {};
}

base::Error FakeStore::put(Secrets& secrets, Operation operation, std::string_view key,
                           std::string_view secret) {
  std::lock_guard lock(mu_);
  // A failure returns before the map is touched, so the old secret stays.
  if (base::Error failure = begin(operation, key)) return failure;
  secrets[std::string(key)] = upToNul(secret);
  return {};
}

base::Result<std::string> FakeStore::find(const Secrets& secrets, Operation operation,
                                          std::string_view key) {
  std::lock_guard lock(mu_);
  if (base::Error failure = begin(operation, key)) return base::Fail(failure);
  std::optional<std::string> secret = found(secrets, key);
  // A missing key gives kNoStoredPassword for tokens as well as for passwords.
  if (!secret) return base::Fail(kNoStoredPassword);
  return *secret;
}

base::Error FakeStore::erase(Secrets& secrets, Operation operation, std::string_view key) {
  std::lock_guard lock(mu_);
  if (base::Error failure = begin(operation, key)) return failure;
  // Erasing an absent key removes nothing and still succeeds.
  secrets.erase(std::string(key));
  return {};
}

}  // namespace secret::testing
