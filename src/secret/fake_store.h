// An in-memory secret store for the tests of its callers. It keeps the store's contract
// ("no stored password" for a missing key, deleting nothing is no error, a secret kept up to
// its first NUL byte) and can play a keyring that fails or one that is not there at all.
// Safe to use from several threads.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "secret/ops.h"

namespace secret::testing {

enum class Operation { Get, Has, Set, Delete, GetToken, SetToken, DeleteToken };

struct Call {
  Operation operation;
  std::string key;
  bool operator==(const Call&) const = default;
};

class FakeStore {
 public:
  // The operations over this store, which must outlive them.
  Ops ops();

  // From now on the operation fails with error (Has answers false) until Recover.
  void FailOn(Operation operation, base::Error error);
  // Plays a desktop without a keyring: Available is false, Problem answers problem and every
  // keyed operation fails with "keychain <store|lookup|delete> failed: <problem>".
  void MakeUnavailable(std::string problem);
  // Ends every failure that FailOn and MakeUnavailable began.
  void Recover();

  // Fills the store without recording a call.
  void PutPassword(std::string_view key, std::string_view password);
  void PutToken(std::string_view key, std::string_view token);

  std::optional<std::string> Password(std::string_view key) const;
  std::optional<std::string> Token(std::string_view key) const;
  // Every keyed operation called through ops() so far, in order.
  std::vector<Call> Calls() const;

 private:
  using Secrets = std::map<std::string, std::string, std::less<>>;

  // The failure the operation is to answer now, recording the call; empty for none.
  base::Error begin(Operation operation, std::string_view key);
  base::Error put(Secrets& secrets, Operation operation, std::string_view key,
                  std::string_view secret);
  base::Result<std::string> find(const Secrets& secrets, Operation operation, std::string_view key);
  base::Error erase(Secrets& secrets, Operation operation, std::string_view key);

  mutable std::mutex mu_;
  Secrets passwords_;
  Secrets tokens_;
  std::map<Operation, base::Error> failures_;
  std::optional<std::string> problem_;
  std::vector<Call> calls_;
};

}  // namespace secret::testing
