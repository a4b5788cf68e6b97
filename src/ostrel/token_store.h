// Where single sign-on keeps its refresh tokens between runs (the secret store), as three
// operations keyed by tokenAccount. Get answers no value when no token is stored for the key,
// and an error only when the store itself failed (a locked keyring, for instance).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace ostrel {

struct TokenStore {
  std::function<base::Result<std::optional<std::string>>(const std::string& key)> Get;
  std::function<base::Error(const std::string& key, const std::string& token)> Set;
  std::function<base::Error(const std::string& key)> Delete;
};

}  // namespace ostrel
