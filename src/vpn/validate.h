// Checks on everything a person types that ends up on openconnect's command line, applied
// both before the client asks for a password and again in the root runner. Each check
// returns an empty Error for a valid value, otherwise the message shown to the user.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vpn {

// One connect request.
struct Options {
  std::string Server;    // host name, dotted IPv4 or bracketed IPv6, optionally ":port"
  std::string Username;
  std::string Password;
  std::string OTP;       // one-time code, may be empty
  std::string ServerCert;  // optional certificate pin
};

base::Error ValidateServer(std::string_view server);
base::Error ValidateUsername(std::string_view user);
base::Error ValidateServerCert(std::string_view pin);
// The first failure of the server, the user name and the pin, in that order.
base::Error Validate(const Options& o);

// DNS host name syntax (letters, digits, hyphens; one trailing dot allowed); digits-only
// labels pass, so a dotted IPv4 address is a host name too.
bool validHostName(std::string_view host);

}  // namespace vpn
