// The Ostrel address grammar: every function is total, and what it derives keeps its shape
// (an authority always names a port, a base path is "/..." without query or trailing "/",
// the VPN and PBX servers come from the same host).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/address.h"
#include "config/address_internal.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view addr(reinterpret_cast<const char*>(data), size);

  std::string authority = config::OstrelAuthority(addr);
  std::string base = config::OstrelBase(addr);
  check(authority.empty() == base.empty());
  check(authority.empty() || authority.find(':') != std::string::npos);
  if (!base.empty()) {
    check(base.front() == '/' && base.back() != '/');
    check(base.find_first_of("?#") == std::string::npos);
  }

  std::string host = config::hostOf(addr);
  std::string vpn = config::DeriveVPN(addr);
  check(vpn == host || vpn == "vpn." + host);
  std::string pbx = config::DerivePBX(addr);
  check(pbx.empty() == host.empty());
  check(pbx.empty() || pbx == host || pbx == authority);

  if (config::isDottedQuad(addr)) check(config::isIPLiteral(addr));
  return 0;
}
