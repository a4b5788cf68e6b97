/*
 * Checks the server, user name and certificate pin of a connect request, each giving an empty
 * Error or one of the fixed messages below. The server check splits bracketed IPv6 from host names
 * and dotted IPv4, then hands any port text to checkPort; the user name goes through spaceAtEdge
 * and a byte scan; the pin is one anchored regular expression.
 */
#include "vpn/validate.h"

#include <arpa/inet.h>

#include <array>

#include <re2/re2.h>

#include "base/atoi.h"
#include "base/net.h"

namespace vpn {
namespace {

const base::Error kServerRequired("the server is required");
const base::Error kBadHostName("the server is not a valid host name");
const base::Error kBadIPv6("the server is not a valid IPv6 address");
const base::Error kNeedBrackets(
    "an IPv6 server must be written in brackets, e.g. [2001:db8::1]");
const base::Error kBadPort("the server's port must be a number between 1 and 65535");
const base::Error kUserRequired("the username is required");
const base::Error kBadUser("the username is not valid");
const base::Error kBadPin(
    "the certificate pin is not in a form openconnect accepts (pin-sha256:…, sha256:…, sha1:… "
    "or a hex SHA-1)");

constexpr size_t kMaxServer = 261;
constexpr size_t kMaxUser = 256;

// An IPv6 address proper: not IPv4, and not IPv4 mapped into IPv6.
bool isIPv6(const std::string& s) {
  if (!base::IsIP(s) || s.find(':') == std::string::npos) return false;
  std::array<unsigned char, 16> a{};
  if (inet_pton(AF_INET6, s.c_str(), a.data()) != 1) return false;
  for (int i = 0; i < 10; ++i) {
    if (a[i] != 0) return true;
  }
  return !(a[10] == 0xff && a[11] == 0xff);
}

base::Error checkPort(std::string_view server, std::string_view portText) {
  // Empty port text passes only if no colon ends the server: "host" passes, "host:" fails; "+443"
  // is accepted, while "https", 0 and 65536 are not.
  if (portText.empty() && !server.ends_with(':')) return {};
  std::optional<int64_t> port = base::Atoi(portText);
  return port && *port >= 1 && *port <= 65535 ? base::Error() : kBadPort;
}

// The UTF-8 forms of Unicode white space (ASCII white space aside) at the edges of a name.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool asciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool spaceAtEdge(std::string_view s) {
  // front() and back() need a non-empty s; ValidateUsername rejects empty input before calling
  // this.
  if (asciiSpace(s.front()) || asciiSpace(s.back())) return true;
  auto edge = [&](std::string_view sp) { return s.starts_with(sp) || s.ends_with(sp); };
  for (std::string_view sp : kWideSpaces) {
    if (edge(sp)) return true;
  }
  return false;
}

}  // namespace

bool validHostName(std::string_view host) {
  static const RE2 kLabel("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?");
  // One trailing dot is dropped before the length check, so 253 characters plus a dot pass, while
  // "org.." keeps a dot and ends in an empty label.
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  for (;;) {
    size_t dot = host.find('.');
    // substr(0, npos) is the whole rest for the last label; an empty label from a leading dot or
    // ".." fails the match.
    if (!RE2::FullMatch(host.substr(0, dot), kLabel)) return false;
    if (dot == std::string_view::npos) return true;
    host.remove_prefix(dot + 1);
  }
}

base::Error ValidateServer(std::string_view server) {
  if (server.empty()) return kServerRequired;
  if (server.size() > kMaxServer || server.front() == '-') return kBadHostName;
  if (server.front() == '[') {
    size_t close = server.find(']');
    if (close == std::string_view::npos) return kBadHostName;
    std::string_view rest = server.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return kBadHostName;
    if (!isIPv6(std::string(server.substr(1, close - 1)))) return kBadIPv6;
    return checkPort(server, rest.empty() ? rest : rest.substr(1));
  }
  // Splitting at the last colon leaves a colon in host only for an unbracketed IPv6 address:
  // "2001:db8::1" gives host "2001:db8:", hence kNeedBrackets.
  size_t colon = server.rfind(':');
  std::string_view host = server.substr(0, colon);
  std::string_view port = colon == std::string_view::npos ? "" : server.substr(colon + 1);
  if (host.find(':') != std::string_view::npos) return kNeedBrackets;
  if (!validHostName(host)) return kBadHostName;
  return checkPort(server, port);
}

base::Error ValidateUsername(std::string_view user) {
  if (user.empty()) return kUserRequired;
  if (user.size() > kMaxUser || spaceAtEdge(user)) return kBadUser;
  // Bytes below 0x20 and DEL fail; bytes from 0x80 up are not checked here.
  for (unsigned char c : user) {
    if (c < 0x20 || c == 0x7f) return kBadUser;
  }
  return {};
}

base::Error ValidateServerCert(std::string_view pin) {
  static const RE2 kPin(
      "pin-sha256:[A-Za-z0-9+/]{4,43}={0,2}|sha256:[0-9A-Fa-f]{4,64}|sha1:[0-9A-Fa-f]{4,40}|"
      "[0-9A-Fa-f]{4,40}");
  // An empty pin means none and is accepted; FullMatch anchors the whole text, so a trailing
  // newline or an upper-case prefix fails.
  if (pin.empty() || RE2::FullMatch(pin, kPin)) return {};
  return kBadPin;
}

base::Error Validate(const Options& o) {
  if (base::Error e = ValidateServer(o.Server)) return e;
  if (base::Error e = ValidateUsername(o.Username)) return e;
  return ValidateServerCert(o.ServerCert);
}

}  // namespace vpn
