// The softphone's SIP account, as the Ostrel server describes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ostrel {

struct Account {
  bool Configured = false;
  std::string Extension;
  std::string Password;
  std::string DisplayName;
  std::vector<std::string> IceServers;  // each an encoded JSON value, passed on untouched
};

// Reads the JSON answer of the softphone configuration.
base::Result<Account> decodeAccount(std::string_view json);

}  // namespace ostrel
