/*
 * Derives the forms of a host:port authority used in headers, the certificate name and display. It
 * splits the authority with base::SplitHostPort and brackets hosts that contain ':'.
 */
#include "ostrel/authority.h"

#include "base/net.h"

namespace ostrel {
namespace {

std::string bracketed(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

}  // namespace

std::string headerHost(std::string_view authority) {
  auto hp = base::SplitHostPort(authority);
  // Port 443 is left out of the header value.
  if (hp && hp->port == "443") return bracketed(hp->host);
  return std::string(authority);
}

std::string serverName(std::string_view authority) {
  auto hp = base::SplitHostPort(authority);
  if (!hp) return std::string(authority);
  return hp->host;
}

std::string hostname(std::string_view authority) { return bracketed(serverName(authority)); }

}  // namespace ostrel
