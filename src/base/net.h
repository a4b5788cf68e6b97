// Go-compatible address helpers. SplitHostPort fails exactly where Go's
// net.SplitHostPort does, with the same messages ("address X: missing port in address").
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

struct HostPort {
  std::string host;  // without the brackets of an IPv6 literal
  std::string port;
};

Result<HostPort> SplitHostPort(std::string_view hostport);
// "host:port", or "[host]:port" when host holds a colon.
std::string JoinHostPort(std::string_view host, std::string_view port);
// True when s is an IPv4 address in dotted decimal (no leading zeros) or an IPv6 address
// without zone, as Go's net.ParseIP accepts them.
bool IsIP(std::string_view s);

}  // namespace base
