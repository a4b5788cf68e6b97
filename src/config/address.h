// Turns the one address a user types for the Ostrel server (host, optional port, optional
// "http(s)://" prefix and base path) into what the rest of the program dials. Every function
// is total: an unusable address gives empty strings, never an error.
#pragma once

#include <string>
#include <string_view>

namespace config {

// Host and port to dial; defaultPort fills in a missing port. IPv6 hosts come bracketed.
std::string Authority(std::string_view addr, std::string_view defaultPort);
// Authority with the default port "443".
std::string OstrelAuthority(std::string_view addr);
// The path under which the Ostrel server's client interface lies ("/nuvro" unless given).
std::string OstrelBase(std::string_view addr);
// The VPN server that belongs to an Ostrel address: "vpn." before a domain name, else the host.
std::string DeriveVPN(std::string_view ostrel);
// The PBX that belongs to an Ostrel address: the domain name alone, else host and port.
std::string DerivePBX(std::string_view ostrel);

}  // namespace config
