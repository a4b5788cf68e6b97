// The secret store as one record of replaceable operations. Callers hold an Ops instead of
// calling the store's functions, so that the whole store can be swapped (a test double, a
// keyring of another kind) without touching them. The operations keep the store's contract
// (secret.h), "no stored password" included.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace secret {

struct Ops {
  std::function<base::Result<std::string>(std::string_view key)> Get;
  std::function<bool(std::string_view key)> Has;
  std::function<base::Error(std::string_view key, std::string_view password)> Set;
  std::function<base::Error(std::string_view key)> Delete;
  std::function<bool()> Available;
  std::function<std::string()> Problem;
  std::function<base::Result<std::string>(std::string_view key)> GetToken;
  std::function<base::Error(std::string_view key, std::string_view token)> SetToken;
  std::function<base::Error(std::string_view key)> DeleteToken;
};

// The operations over the desktop's keyring.
Ops KeyringOps();

}  // namespace secret
