// Shapes of a server's authority ("host:port", IPv6 hosts bracketed) for the places that
// show it: the Host and Origin headers, the certificate's name, and display.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// The host alone when the port is 443 (bracketed when it holds ':'), else the authority.
std::string headerHost(std::string_view authority);
// The host without brackets; the whole value when it does not split.
std::string serverName(std::string_view authority);
// serverName, bracketed when it holds ':'.
std::string hostname(std::string_view authority);

}  // namespace ostrel
