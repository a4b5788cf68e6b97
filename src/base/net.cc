/*
 * Splits and joins host:port strings as Go's net package does, with its error messages, and checks
 * IP literals through inet_pton. SplitHostPort takes the last colon as the port separator; a
 * bracketed host must close just before that colon, and any other bracket is an error.
 */
#include "base/net.h"

#include <arpa/inet.h>

namespace base {
namespace {

Result<HostPort> AddrError(std::string_view addr, std::string_view why) {
  return Fail("address " + std::string(addr) + ": " + std::string(why));
}

}  // namespace

Result<HostPort> SplitHostPort(std::string_view hostport) {
  constexpr std::string_view kMissingPort = "missing port in address";
  constexpr std::string_view kTooManyColons = "too many colons in address";
  // The last colon splits off the port; in "[::1]:443" that is the colon at index 5.
  size_t i = hostport.rfind(':');
  if (i == std::string_view::npos) return AddrError(hostport, kMissingPort);
  HostPort out;
  size_t j = 0, k = 0;
  // hostport[0] exists here because rfind found a colon.
  if (hostport[0] == '[') {
    size_t end = hostport.find(']');
    if (end == std::string_view::npos) return AddrError(hostport, "missing ']' in address");
    if (end + 1 == hostport.size()) return AddrError(hostport, kMissingPort);
    // The bracket must close just before the port colon: "[::1]x:1" has 'x' after it (missing
    // port), while "[::1]::1" has a second colon (too many colons).
    if (end + 1 != i) {
      return AddrError(hostport, hostport[end + 1] == ':' ? kTooManyColons : kMissingPort);
    }
    out.host = hostport.substr(1, end - 1);
    j = 1;
    k = end + 1;
  } else {
    out.host = hostport.substr(0, i);
    if (out.host.find(':') != std::string::npos) return AddrError(hostport, kTooManyColons);
  }
  // j and k skip the brackets that enclose the host, so only stray ones count; for "[a]:1]" k is
  // 3, and the ']' at 5 is refused.
  if (hostport.substr(j).find('[') != std::string_view::npos) {
    return AddrError(hostport, "unexpected '[' in address");
  }
  if (hostport.substr(k).find(']') != std::string_view::npos) {
    return AddrError(hostport, "unexpected ']' in address");
  }
  out.port = hostport.substr(i + 1);
  return out;
}

std::string JoinHostPort(std::string_view host, std::string_view port) {
  std::string out;
  if (host.find(':') != std::string_view::npos) {
    out = "[" + std::string(host) + "]";
  } else {
    out = host;
  }
  out += ':';
  out += port;
  return out;
}

bool IsIP(std::string_view s) {
  // inet_pton reads a NUL-terminated copy, so an embedded NUL would cut the text short and let a
  // valid prefix through; it is refused first.
  if (s.empty() || s.size() > 64 || s.find('\0') != std::string_view::npos) return false;
  std::string z(s);
  // 16 bytes holds an IPv6 address, the larger of the two results.
  unsigned char buf[16];
  // glibc's inet_pton refuses leading zeros in IPv4 parts, as Go does.
  return inet_pton(AF_INET, z.c_str(), buf) == 1 || inet_pton(AF_INET6, z.c_str(), buf) == 1;
}

}  // namespace base
