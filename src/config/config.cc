/*
 * A server override that is not blank wins after trimming; otherwise the address is derived from
 * Ostrel.
 */
#include "config/config.h"

#include "base/strings.h"
#include "config/address.h"

namespace config {

std::string Config::VPN() const {
  std::string_view override = base::TrimSpace(VpnServer);
  return override.empty() ? DeriveVPN(Ostrel) : std::string(override);
}

std::string Config::PBX() const {
  std::string_view override = base::TrimSpace(PbxServer);
  return override.empty() ? DerivePBX(Ostrel) : std::string(override);
}

std::string Config::OstrelAuthority() const { return config::OstrelAuthority(Ostrel); }

std::string Config::OstrelBase() const { return config::OstrelBase(Ostrel); }

// An override also goes through OstrelAuthority, so a PbxServer given without a port gets 443.
std::string Config::PBXAuthority() const { return config::OstrelAuthority(PBX()); }

// A record of white space alone counts as none.
bool Config::OstrelTrustRecorded() const { return !base::TrimSpace(OstrelCert).empty(); }

}  // namespace config
