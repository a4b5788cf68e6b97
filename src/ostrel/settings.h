// What the local API server hands the Ostrel client: the configured addresses, the account,
// the stored password and the two recorded certificates (see trust.h for their form).
#pragma once

#include <string>

namespace ostrel {

struct Settings {
  std::string Ostrel;     // the Ostrel address as configured
  std::string Username;
  std::string Password;   // empty when none is stored
  std::string OstrelPin;  // the Ostrel server's certificate record
  std::string PBX;        // the PBX authority
  std::string PBXPin;     // the PBX's certificate record

  bool operator==(const Settings&) const = default;
};

}  // namespace ostrel
